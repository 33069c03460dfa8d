#!/usr/bin/env bash
# End-to-end test of a session bus that never answers, on the real executable with a private X
# server and PulseAudio null sink:
#   - a bus daemon stopped with SIGSTOP: the window comes, a press plays, the media controls
#     appear once the daemon runs again (SIGCONT); stopped again, presses still play at once, and
#     SIGTERM ends the program with exit code 0;
#   - a socket that accepts connections and never says a word: the window comes, a press plays,
#     SIGTERM ends the program with exit code 0.
# A window or a sound held for as long as the D-Bus library waits (25 s a call) fails the waits
# below; the times themselves are printed, beside a start with a working bus, not judged.
#
# Usage: bus_faults_e2e.sh PROGRAM X11_WINDOW
# Needs: Xvfb, xdotool, pulseaudio, pactl, dbus-daemon, dbus-send, playerctl, python3.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=media_bus.sh
source "$(dirname "$0")/media_bus.sh"

e2e_begin Xvfb xdotool pulseaudio pactl dbus-daemon dbus-send playerctl python3

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# start_with_bus VAR WINDOW_VAR ADDRESS WHAT: starts the player on that bus, waits for its window
# and prints how long the window took.
start_with_bus() {
  local -n started_pid=$1
  local -n started_window=$2
  local address=$3 what=$4 began
  began=$(now)
  session_spawn started_pid env DBUS_SESSION_BUS_ADDRESS="$address" XDG_DATA_HOME="$SESSION_DIR/data" "$PROGRAM"
  tulv_wait_window started_window "$started_pid" || fail "$what: no window"
  session_log "$what: the window came after $(seconds_since "$began") s"
}

# press_plays PID WINDOW Y TITLE WHAT: a play press at row Y sounds the joke TITLE.
press_plays() {
  local began
  began=$(now)
  tulv_click "$2" 345 "$3" || fail "$5: cannot find the page area on screen"
  wait_title "$1" "$4" || fail "$5: the press did not play"
  session_log "$5: the sound came $(seconds_since "$began") s after the press"
}

ends_on_sigterm() {
  local status
  kill -TERM "$1"
  wait_exit status "$1" 5 || fail "$2: SIGTERM did not end it"
  [ "$status" -eq 0 ] || fail "$2: exit code $status after SIGTERM"
}

session_start || fail "the session did not start"
mkdir -p "$SESSION_DIR/data"

step "a working bus, for comparison"
bus_start good GOOD_ADDRESS || exit 1
start_with_bus player window "$GOOD_ADDRESS" "working bus"
press_plays "$player" "$window" 15 "Два кореша." "working bus"
ends_on_sigterm "$player" "working bus"

step "a stopped bus daemon"
bus_start stopped STOPPED_ADDRESS || exit 1
kill -STOP "$stopped"
start_with_bus player window "$STOPPED_ADDRESS" "stopped bus"
press_plays "$player" "$window" 50 "Бокал водки." "stopped bus"
name=org.mpris.MediaPlayer2.anekdoty_tulv.instance$player
kill -CONT "$stopped"
wait_registered "$STOPPED_ADDRESS" "$name" || fail "the media controls did not come once the bus answered"
status=$(DBUS_SESSION_BUS_ADDRESS=$STOPPED_ADDRESS playerctl --player="${name#org.mpris.MediaPlayer2.}" status 2>&1)
[ "$status" = Playing ] || fail "once registered, playerctl status says '$status'"
kill -STOP "$stopped"
press_plays "$player" "$window" 80 "Невезуха." "stopped again"
ends_on_sigterm "$player" "stopped again"
kill -CONT "$stopped"

step "a socket that accepts and never answers"
silent=$SESSION_DIR/silent-bus
session_spawn listener python3 -c '
import socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(64)
held = []
while True:
    held.append(server.accept()[0])
' "$silent"
for _ in $(seq 50); do [ -S "$silent" ] && break; sleep 0.1; done
[ -S "$silent" ] || fail "the silent socket did not come"
start_with_bus player window "unix:path=$silent" "silent socket"
press_plays "$player" "$window" 15 "Два кореша." "silent socket"
ends_on_sigterm "$player" "silent socket"

session_log "PASS"
