#!/usr/bin/env bash
# End-to-end test of the desktop's view of playback, on a private X server, PulseAudio null sink
# and session bus:
#   - nothing is offered on the bus before the first play press;
#   - a play press offers the MPRIS player with Playing, the joke's title and its page, and its
#     sound stream carries the program's name, id and icon;
#   - Stop over D-Bus silences the program and says Stopped; Escape after another press does too;
#   - a copy without a session bus plays, starts no bus daemon and says nothing about D-Bus.
#
# Usage: media_controls_e2e.sh PROGRAM X11_WINDOW
# Needs: Xvfb, xdotool, pulseaudio, pactl, dbus-daemon, dbus-send.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin Xvfb xdotool pulseaudio pactl dbus-daemon dbus-send

session_start || fail "the session did not start"
session_spawn BUS dbus-daemon --session --nofork --print-address=1 >"$SESSION_DIR/bus-address"
for _ in $(seq 100); do
  [ -s "$SESSION_DIR/bus-address" ] && break
  sleep 0.1
done
BUS_ADDRESS=$(head -n1 "$SESSION_DIR/bus-address")
[ -n "$BUS_ADDRESS" ] || fail "dbus-daemon gave no address"

PLAYER_PATH=/org/mpris/MediaPlayer2
bus_get() { # NAME INTERFACE PROPERTY
  dbus-send --bus="$BUS_ADDRESS" --print-reply --reply-timeout=5000 --dest="$1" "$PLAYER_PATH" \
    org.freedesktop.DBus.Properties.Get string:"$2" string:"$3" 2>&1
}
bus_names() {
  dbus-send --bus="$BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -o '"org\.mpris\.[^"]*"' | tr -d '"'
}
status_of() { bus_get "$1" org.mpris.MediaPlayer2.Player PlaybackStatus | grep -o '"[A-Za-z]*"' | tr -d '"'; }
wait_status() { # NAME STATUS
  local got=""
  for _ in $(seq 50); do
    got=$(status_of "$1")
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  fail "PlaybackStatus is '$got', expected $2"
}
# The properties of the program's sound streams that are not corked.
streams_of() { # PID
  pactl list sink-inputs 2>/dev/null | awk -v pid="$1" '
    /^Sink Input/ { if (block != "" && mine && !corked) print block; block = ""; mine = 0; corked = 0 }
    /Corked: yes/ { corked = 1 }
    $0 ~ "application.process.id = \"" pid "\"" { mine = 1 }
    { block = block $0 "\n" }
    END { if (block != "" && mine && !corked) print block }'
}
# wait_streams PID playing|silent: waits up to 10 s for the program's running streams to be so.
wait_streams() {
  for _ in $(seq 100); do
    if [ "$2" = playing ]; then [ -n "$(streams_of "$1")" ] && return 0
    else [ -z "$(streams_of "$1")" ] && return 0; fi
    sleep 0.1
  done
  fail "pid $1 is not $2 within 10 s"
}

step "with a session bus: nothing is offered before the first play press"
export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS
tulv_start first "$PROGRAM" "$SESSION_DIR/data"
tulv_wait_window window "$first" || exit 1
name=org.mpris.MediaPlayer2.anekdoty_tulv.instance$first
[ -z "$(bus_names)" ] || fail "a player was offered before anything played: $(bus_names)"

step "a play press offers the player: Playing, the title and the page"
tulv_click "$window" 345 15 || fail "cannot find the page area on screen"
for _ in $(seq 50); do
  bus_names | grep -qx "$name" && break
  sleep 0.1
done
bus_names | grep -qx "$name" || fail "$name is not on the bus after a play press"
wait_status "$name" Playing
identity=$(bus_get "$name" org.mpris.MediaPlayer2 Identity)
grep -q '"Анекдоты Tulv"' <<<"$identity" || fail "Identity: $identity"
entry=$(bus_get "$name" org.mpris.MediaPlayer2 DesktopEntry)
grep -q '"io.github.tulv.AnekdotyTulv"' <<<"$entry" || fail "DesktopEntry: $entry"
metadata=$(bus_get "$name" org.mpris.MediaPlayer2.Player Metadata)
grep -A1 '"xesam:title"' <<<"$metadata" | grep -q '"Два кореша."' || fail "no title in $metadata"
grep -A1 '"xesam:album"' <<<"$metadata" | grep -q '"Бандиты"' || fail "no page in $metadata"
session_log "the player says Playing \"Два кореша.\" on \"Бандиты\""

step "the sound stream carries the program's name, id and icon, and the joke's title"
wait_streams "$first" playing
stream=$(streams_of "$first")
for property in 'application.name = "Анекдоты Tulv"' 'application.id = "io.github.tulv.AnekdotyTulv"' \
  'application.icon_name = "io.github.tulv.AnekdotyTulv"' 'media.title = "Два кореша."' \
  'media.name = "Два кореша."'; do
  grep -qF "$property" <<<"$stream" || fail "the stream lacks $property:"$'\n'"$stream"
done

step "Stop over D-Bus silences it"
dbus-send --bus="$BUS_ADDRESS" --print-reply --dest="$name" "$PLAYER_PATH" org.mpris.MediaPlayer2.Player.Stop \
  >/dev/null || fail "Stop was refused"
wait_status "$name" Stopped
wait_streams "$first" silent
alive "$first" || fail "the program ended"
[ -z "$(tulv_boxes "$first")" ] || fail "an error box appeared"

step "Escape after another press says Stopped"
tulv_click "$window" 345 15 || fail "cannot find the page area on screen"
wait_status "$name" Playing
xdotool windowfocus --sync "$window" key Escape
wait_status "$name" Stopped
wait_streams "$first" silent

step "without a session bus: plays as before, no bus daemon is started, nothing said about D-Bus"
# Whatever the second copy starts inherits this mark, so other buses on the machine do not count.
mark="TULV_E2E_COPY=$SESSION_DIR/second"
runtime=$SESSION_DIR/runtime-without-bus
mkdir -p "$runtime" && chmod 700 "$runtime"
session_spawn second env -u DBUS_SESSION_BUS_ADDRESS "$mark" XDG_RUNTIME_DIR="$runtime" \
  XDG_DATA_HOME="$SESSION_DIR/data" "$PROGRAM" 2>"$SESSION_DIR/second.err"
tulv_wait_window second_window "$second" || exit 1
tulv_click "$second_window" 345 15 || fail "cannot find the page area on screen"
wait_streams "$second" playing
tulv_click "$second_window" 380 20 || fail "cannot find the page area on screen"
wait_streams "$second" silent
[ -z "$(tulv_boxes "$second")" ] || fail "an error box appeared"
[ -z "$(marked_processes "$mark" dbus-daemon)" ] || fail "a bus daemon was started"
[ -z "$(marked_processes "$mark" dbus-launch)" ] || fail "dbus-launch runs"
! grep -i 'dbus' "$SESSION_DIR/second.err" || fail "the copy without a bus spoke of D-Bus"
[ "$(bus_names)" = "$name" ] || fail "the bus lists $(bus_names | tr '\n' ' ')"

session_log "PASS"
