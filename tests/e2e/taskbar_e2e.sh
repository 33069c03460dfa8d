#!/usr/bin/env bash
# End-to-end test of the taskbar entry under a window manager WM (icewm, with its taskbar, or
# openbox), on a private X server:
#   - exactly one window of the program asks for a taskbar entry: the application window, titled
#     with the application's title; the main window asks to be left off;
#   - activating that entry brings the main window to the front, over another program's window;
#   - minimise from the entry unmaps the main window itself, and each way back maps it again,
#     raised over the other window and focused: the entry activated as a taskbar's click does
#     (_NET_ACTIVE_WINDOW), and the desktop's media controls' Raise;
#   - closing from the entry closes the program with exit code 0.
# The main window is judged by its own state (map state, WM_STATE, _NET_WM_STATE_HIDDEN), never
# by a search that the application window could answer.
#
# Usage: taskbar_e2e.sh WM PROGRAM X11_WINDOW
# Needs: Xvfb, the window manager, xdotool, xprop, xmessage, pulseaudio, pactl, dbus-daemon, dbus-send.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 icewm|openbox PROGRAM X11_WINDOW" >&2
  exit 2
fi
WM=$1 PROGRAM=$2 X11_WINDOW=$3
case "$WM" in
  icewm | openbox) ;;
  *) echo "$0: unknown window manager '$WM'" >&2; exit 2 ;;
esac
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=media_bus.sh
source "$(dirname "$0")/media_bus.sh"

e2e_begin Xvfb "$WM" xdotool xprop xmessage pulseaudio pactl dbus-daemon dbus-send

session_start || fail "the session did not start"
bus_start bus BUS_ADDRESS || exit 1
export DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS
session_spawn WM_PID "$WM"
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "$WM did not start"

main_state() { "$X11_WINDOW" window-state "$MAIN"; }
# Waits up to 5 s for the main window's own state to be $1; fails with $2 otherwise.
expect_main_state() {
  for _ in $(seq 50); do
    [ "$(main_state)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2 (the main window is '$(main_state)', not '$1')"
}
# Where a window stands in the window manager's stacking order, bottom first.
stacking_index() {
  xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x' | grep -nx "$(printf '0x%x' "$1")" |
    cut -d: -f1
}
# The main window is in front: viewable in the normal state, the active window, above the cover.
expect_in_front() {
  local what=$1 main_at cover_at
  expect_main_state "viewable normal" "$what: the main window is not shown"
  for _ in $(seq 50); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$MAIN" ] && break
    sleep 0.1
  done
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$MAIN" ] || fail "$what: the main window is not the active window"
  main_at=$(stacking_index "$MAIN") cover_at=$(stacking_index "$COVER")
  [ -n "$main_at" ] && [ -n "$cover_at" ] && [ "$main_at" -gt "$cover_at" ] ||
    fail "$what: the main window is not raised above the other window (stacking $main_at, other $cover_at)"
}
mpris_raise() {
  dbus-send --session --print-reply --reply-timeout=5000 --dest="org.mpris.MediaPlayer2.anekdoty_tulv.instance$APP" \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Raise >/dev/null
}

step "the program starts under $WM"
tulv_start APP "$PROGRAM" "$SESSION_DIR/data"
tulv_wait_window MAIN "$APP" || fail "no main window"
entries=""
for _ in $(seq 50); do
  entries=$("$X11_WINDOW" taskbar-entries "$APP") || fail "cannot list the taskbar entries"
  [ -n "$entries" ] && "$X11_WINDOW" taskbar-entries "$APP" >/dev/null && break
  sleep 0.1
done
sleep 0.5
entries=$("$X11_WINDOW" taskbar-entries "$APP")
session_log "windows asking for a taskbar entry: ${entries:-none}"
[ "$(printf '%s\n' "$entries" | grep -c .)" -eq 1 ] || fail "expected exactly one taskbar entry, found: $entries"
read -r ENTRY TITLE <<<"$entries"
[ "$TITLE" = "$(basename "$PROGRAM")" ] || fail "the entry is titled '$TITLE', not with the application's title"
[ "$ENTRY" != "$(printf '0x%x' "$MAIN")" ] || fail "the entry is the main window's own"
expect_main_state "viewable normal" "the main window is not shown at start"
wait_registered "$BUS_ADDRESS" "org.mpris.MediaPlayer2.anekdoty_tulv.instance$APP" || exit 1

# Another program's window over the whole screen, in front once it opens.
session_spawn COVER_PID xmessage -name e2e-cover -geometry 1280x1024+0+0 "another program" 2>/dev/null
COVER=""
for _ in $(seq 50); do
  COVER=$(xdotool search --onlyvisible --classname e2e-cover 2>/dev/null | head -n1)
  [ -n "$COVER" ] && break
  sleep 0.1
done
[ -n "$COVER" ] || fail "the other program's window did not open"
xdotool windowactivate --sync "$COVER" 2>/dev/null

step "activating the entry brings the main window to the front"
xdotool windowactivate "$ENTRY" 2>/dev/null
expect_in_front "after activating the entry"

# Each way back, after a minimise from the entry: the name, and the command that asks for it.
routes=(
  "activating the entry|xdotool windowactivate $ENTRY"
  "the media controls' Raise|mpris_raise"
)
for route in "${routes[@]}"; do
  how=${route%%|*} command=${route#*|}
  step "minimise from the entry hides the main window; $how shows it again"
  xdotool windowminimize --sync "$ENTRY" 2>/dev/null
  for _ in $(seq 50); do
    [[ "$(main_state)" == unmapped* ]] && break
    sleep 0.1
  done
  [[ "$(main_state)" == unmapped* ]] || fail "the main window stays mapped after a minimise ('$(main_state)')"
  xdotool windowactivate --sync "$COVER" 2>/dev/null
  $command || fail "$how was refused"
  expect_in_front "after $how"
  session_log "restored by $how: $(main_state), active, above the other window"
  entries=$("$X11_WINDOW" taskbar-entries "$APP")
  [ "$(printf '%s\n' "$entries" | grep -c .)" -eq 1 ] || fail "after the restore, expected one taskbar entry, found: $entries"
done

step "closing from the entry ends the program with exit code 0"
"$X11_WINDOW" close "$ENTRY" || fail "cannot ask the entry's window to close"
wait_exit STATUS "$APP" 10 || fail "the program did not end"
[ "$STATUS" -eq 0 ] || fail "exit code $STATUS"
session_log "PASS"
