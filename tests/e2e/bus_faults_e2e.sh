#!/usr/bin/env bash
# End-to-end test of a session bus that never answers, on the real executable with a private X
# server and PulseAudio null sink:
#   - a bus daemon stopped (SIGSTOP) at moments of the start: a fixed time after the launch, and
#     from inside the program's first conversation with the bus (bus_stall.py relay: at its
#     connect, once it is authenticated, once the Hello is answered) and once a second one's
#     Hello is answered (the media controls' knock, before their connection), and a bus that
#     authenticates and then never answers (bus_stall.py authenticated): each time the window
#     comes, and SIGTERM, SIGINT or SIGHUP, with the bus still stopped, ends the program with exit
#     code 0;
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

# ends_on_signal SIGNAL PID WHAT: the signal ends the program with exit code 0.
ends_on_signal() {
  local status began
  began=$(now)
  kill -"$1" "$2"
  wait_exit status "$2" 5 || fail "$3: SIG$1 did not end it"
  [ "$status" -eq 0 ] || fail "$3: exit code $status after SIG$1"
  session_log "$3: SIG$1 ended it after $(seconds_since "$began") s"
}
ends_on_sigterm() { ends_on_signal TERM "$@"; }

# socket_of ADDRESS: the socket path of a unix:path= bus address.
socket_of() {
  local path=${1#unix:path=}
  echo "${path%%,*}"
}

# wait_socket PATH: waits up to 5 s for a listening socket there.
wait_socket() {
  for _ in $(seq 50); do [ -S "$1" ] && return 0; sleep 0.1; done
  fail "no socket at $1"
}

session_start || fail "the session did not start"
mkdir -p "$SESSION_DIR/data"

step "a working bus, for comparison"
bus_start good GOOD_ADDRESS || exit 1
start_with_bus player window "$GOOD_ADDRESS" "working bus"
press_plays "$player" "$window" 15 "Два кореша." "working bus"
ends_on_sigterm "$player" "working bus"

step "a bus that stops during the start"
# Each row: when the daemon stops; the signal that then ends the program. A number is seconds after
# the launch; relay:STAGE stops it from inside the program's first conversation with it.
signals=(TERM INT HUP)
row=0
for moment in 0 0.02 0.05 0.08 0.12 0.3 relay:accept relay:auth relay:hello relay:hello2 authenticated; do
  signal=${signals[row % 3]}
  row=$((row + 1))
  what="stopped at $moment"
  address=""
  daemon=""
  relay=""
  case $moment in
    authenticated)
      what="a bus that authenticates and then never answers"
      fake=$SESSION_DIR/authenticated-$row
      session_spawn relay python3 "$(dirname "$0")/bus_stall.py" authenticated "$fake" >/dev/null
      wait_socket "$fake"
      address=unix:path=$fake
      ;;
    relay:*)
      bus_start daemon DAEMON_ADDRESS || exit 1
      relayed=$SESSION_DIR/relay-$row
      session_spawn relay python3 "$(dirname "$0")/bus_stall.py" relay "$relayed" "$(socket_of "$DAEMON_ADDRESS")" \
        "$daemon" "${moment#relay:}" >/dev/null
      wait_socket "$relayed"
      address=unix:path=$relayed
      ;;
    *)
      bus_start daemon address || exit 1
      ;;
  esac
  began=$(now)
  session_spawn player env DBUS_SESSION_BUS_ADDRESS="$address" XDG_DATA_HOME="$SESSION_DIR/data" "$PROGRAM"
  case $moment in
    relay:* | authenticated) ;;
    *) sleep "$moment"; kill -STOP "$daemon" ;;
  esac
  tulv_wait_window window "$player" || fail "$what: no window"
  took=$(seconds_since "$began")
  session_log "$what: the window came after $took s"
  # A bound for a hang, not a speed: the D-Bus library's wait is 25 s, a start on a loaded machine
  # (or under ThreadSanitizer) a few seconds. The wait above counts its polls, which a loaded
  # machine stretches past 25 s.
  awk -v t="$took" 'BEGIN { exit !(t < 20) }' || fail "$what: the window was held back for $took s"
  # The relay stops the daemon when the program gets that far, which for the media controls' knock
  # comes after the first paint.
  if [ -n "$daemon" ]; then
    for _ in $(seq 100); do
      [ "$(awk '{ print $3 }' "/proc/$daemon/stat")" = T ] && break
      sleep 0.1
    done
    [ "$(awk '{ print $3 }' "/proc/$daemon/stat")" = T ] || fail "$what: the daemon was never stopped"
  fi
  ends_on_signal "$signal" "$player" "$what"
  if [ -n "$daemon" ]; then kill -CONT "$daemon"; kill -TERM "$daemon"; fi
  if [ -n "$relay" ]; then kill -TERM "$relay"; fi
done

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
