#!/usr/bin/env bash
# End-to-end test of the desktop's media controls, driven by playerctl as a desktop drives them,
# on a private X server, PulseAudio null sink and session bus:
#   - the MPRIS player is there once the window is shown, before any press, and "play" then plays
#     the first joke of the page in front;
#   - after a button press, "metadata" tells the joke, its page, the program, the recording's
#     length, the program's icon (where it is not installed, its own written to the user's cache)
#     and a track id; the sound stream carries the program's name, id
#     and icon and the joke's title;
#   - "next" and "previous" play the neighbouring jokes (read off the sound stream's title),
#     "stop" stops; "pause" and "play-pause" pause: status Paused, the position kept and the
#     stream silent; "play" and "play-pause" then go on from that position; Escape says Stopped;
#   - Quit closes the window as its close button does: exit code 0;
#   - a copy without a session bus plays, starts no bus daemon and says nothing about D-Bus.
# It looks only at processes that it started.
#
# Usage: media_controls_e2e.sh PROGRAM X11_WINDOW
# Needs: Xvfb, xdotool, pulseaudio, pactl, dbus-daemon, dbus-send, playerctl.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2
ICONS=$(cd "$(dirname "$0")/../../resources/desktop" && pwd)
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=media_bus.sh
source "$(dirname "$0")/media_bus.sh"

e2e_begin Xvfb xdotool pulseaudio pactl dbus-daemon dbus-send playerctl file

session_start || fail "the session did not start"
bus_start bus BUS_ADDRESS || exit 1
export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS
# The icon where a desktop looks for it, as an installed copy would have it.
apps=$SESSION_DIR/share/icons/hicolor/256x256/apps
mkdir -p "$apps" && cp "$ICONS/io.github.tulv.AnekdotyTulv-256.png" "$apps/io.github.tulv.AnekdotyTulv.png"
export XDG_DATA_DIRS=$SESSION_DIR/share

ctl() { playerctl --player="$player_name" "$@" 2>&1; }
wait_status() {
  local got=""
  for _ in $(seq 50); do
    got=$(ctl status)
    [ "$got" = "$1" ] && return 0
    sleep 0.1
  done
  fail "playerctl status says '$got', expected $1"
}

step "the player is offered once the window is shown, before any press"
tulv_start first "$PROGRAM" "$SESSION_DIR/data"
tulv_wait_window window "$first" || exit 1
player_name=anekdoty_tulv.instance$first
wait_registered "$BUS_ADDRESS" "org.mpris.MediaPlayer2.$player_name" || exit 1
playerctl --list-all 2>/dev/null | grep -qx "$player_name" || fail "playerctl does not list $player_name"
[ "$(ctl status)" = Stopped ] || fail "status before any press: $(ctl status)"

step "play before any press plays the first joke of the page in front"
ctl play >/dev/null || fail "playerctl play: $(ctl play)"
wait_status Playing
wait_title "$first" "Два кореша." || exit 1
ctl stop >/dev/null || fail "playerctl stop was refused"
wait_status Stopped
wait_streams "$first" silent || exit 1

step "after a press, metadata tells the joke, its page, the program, its length and icon"
tulv_click "$window" 345 50 || fail "cannot find the page area on screen"
wait_status Playing
wait_title "$first" "Бокал водки." || exit 1
metadata=$(ctl metadata)
session_log "playerctl metadata during a joke:"$'\n'"$metadata"
# Each line is the player's name, the key and the value.
expect_field() { # KEY VALUE-PATTERN
  grep -qxE "[^ ]+ +$1 +$2" <<<"$metadata" || fail "metadata lacks $1 $2"
}
expect_field "xesam:title" "Бокал водки\\."
expect_field "xesam:album" "Бандиты"
expect_field "xesam:artist" "Анекдоты Tulv"
expect_field "mpris:trackid" "'/io/github/tulv/AnekdotyTulv/joke/bjoke_2'"
expect_field "mpris:length" "[1-9][0-9]{6,}"
expect_field "mpris:artUrl" "file://$apps/io\\.github\\.tulv\\.AnekdotyTulv\\.png"
position=$(ctl position)
[[ "$position" =~ ^[0-9]+(\.[0-9]+)?$ ]] && [ "$position" != 0 ] || fail "position while playing: $position"

step "the sound stream carries the program's name, id and icon, and the joke's title"
stream=$(streams_of "$first")
for property in 'application.name = "Анекдоты Tulv"' 'application.id = "io.github.tulv.AnekdotyTulv"' \
  'application.icon_name = "io.github.tulv.AnekdotyTulv"' 'media.name = "Бокал водки."'; do
  grep -qF "$property" <<<"$stream" || fail "the stream lacks $property:"$'\n'"$stream"
done

step "next and previous play the neighbouring jokes"
ctl next >/dev/null || fail "playerctl next was refused"
wait_title "$first" "Невезуха." || exit 1
ctl previous >/dev/null || fail "playerctl previous was refused"
wait_title "$first" "Бокал водки." || exit 1
[ "$(ctl metadata xesam:title)" = "Бокал водки." ] || fail "metadata after previous: $(ctl metadata xesam:title)"

step "pause and play-pause pause where the joke stands; play and play-pause go on from there"
for pause in pause play-pause; do
  for go_on in play play-pause; do
    sleep 0.5
    ctl "$pause" >/dev/null || fail "playerctl $pause was refused"
    wait_status Paused
    wait_streams "$first" silent || exit 1
    paused_at=$(ctl position)
    sleep 0.4
    [ "$(ctl position)" = "$paused_at" ] || fail "$pause: the position moved while paused: $paused_at, then $(ctl position)"
    awk -v p="$paused_at" 'BEGIN { exit !(p > 0.3) }' || fail "$pause: paused at $paused_at s"
    ctl "$go_on" >/dev/null || fail "playerctl $go_on was refused"
    wait_status Playing
    wait_streams "$first" playing || exit 1
    wait_title "$first" "Бокал водки." || exit 1
    awk -v p="$(ctl position)" -v q="$paused_at" 'BEGIN { exit !(p >= q) }' ||
      fail "$pause, then $go_on: at $(ctl position) s, paused at $paused_at s"
    session_log "$pause at $paused_at s, then $go_on: on from there"
  done
done

step "Escape says Stopped"
xdotool windowfocus --sync "$window" key Escape
wait_status Stopped
wait_streams "$first" silent || exit 1
alive "$first" || fail "the program ended"
[ -z "$(tulv_boxes "$first")" ] || fail "an error box appeared"

step "Quit closes the window as its close button does"
dbus-send --bus="$BUS_ADDRESS" --print-reply --reply-timeout=5000 --dest="org.mpris.MediaPlayer2.$player_name" \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit was refused"
wait_exit status "$first" 10 || exit 1
[ "$status" -eq 0 ] || fail "exit code $status after Quit"
[ -z "$(bus_names "$BUS_ADDRESS")" ] || fail "the bus still lists $(bus_names "$BUS_ADDRESS")"

step "not installed: the art is the program's own icon, written once to the user's cache"
session_spawn uninstalled env XDG_DATA_DIRS="$SESSION_DIR/nothing-installed" XDG_DATA_HOME="$SESSION_DIR/data" "$PROGRAM"
tulv_wait_window uninstalled_window "$uninstalled" || exit 1
uninstalled_name=anekdoty_tulv.instance$uninstalled
wait_registered "$BUS_ADDRESS" "org.mpris.MediaPlayer2.$uninstalled_name" || exit 1
playerctl --player="$uninstalled_name" play >/dev/null || fail "playerctl play was refused"
cached=$XDG_CACHE_HOME/io.github.tulv.AnekdotyTulv/icon.png
art=$(playerctl --player="$uninstalled_name" metadata mpris:artUrl 2>&1)
[ "$art" = "file://$cached" ] || fail "art of a copy that is not installed: '$art'"
file "$cached" | grep -q 'PNG image data' || fail "the cached icon is $(file "$cached")"
playerctl --player="$uninstalled_name" stop >/dev/null
kill -TERM "$uninstalled" && wait_exit status "$uninstalled" 10

step "without a session bus: plays as before, no bus daemon is started, nothing said about D-Bus"
runtime=$SESSION_DIR/runtime-without-bus
mkdir -p "$runtime" && chmod 700 "$runtime"
# Whatever the second copy starts inherits this mark, so other buses on the machine do not count.
mark="TULV_E2E_COPY=$SESSION_DIR/second"
session_spawn second env -u DBUS_SESSION_BUS_ADDRESS "$mark" XDG_RUNTIME_DIR="$runtime" \
  XDG_DATA_HOME="$SESSION_DIR/data" "$PROGRAM" 2>"$SESSION_DIR/second.err"
tulv_wait_window second_window "$second" || exit 1
tulv_click "$second_window" 345 15 || fail "cannot find the page area on screen"
wait_streams "$second" playing || exit 1
tulv_click "$second_window" 380 20 || fail "cannot find the page area on screen"
wait_streams "$second" silent || exit 1
[ -z "$(tulv_boxes "$second")" ] || fail "an error box appeared"
[ -z "$(marked_processes "$mark" dbus-daemon)" ] || fail "a bus daemon was started"
[ -z "$(marked_processes "$mark" dbus-launch)" ] || fail "dbus-launch runs"
! grep -i 'dbus' "$SESSION_DIR/second.err" || fail "the copy without a bus spoke of D-Bus"

session_log "PASS"
