#!/usr/bin/env bash
# End-to-end test of the taskbar entry under a window manager with a taskbar (icewm), on a private
# X server:
#   - exactly one window of the program asks for a taskbar entry: the application window, titled
#     with the application's title; the main window asks to be left off;
#   - activating that entry brings the main window to the front, also after a minimise and restore;
#   - closing from the entry closes the program with exit code 0.
#
# Usage: taskbar_e2e.sh PROGRAM X11_WINDOW
# Needs: Xvfb, icewm, xdotool, pulseaudio, pactl.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin Xvfb icewm xdotool pulseaudio pactl

session_start || fail "the session did not start"
session_spawn WM icewm
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

step "the program starts under icewm"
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

step "activating the entry brings the main window to the front"
xdotool windowactivate "$ENTRY" 2>/dev/null
for _ in $(seq 50); do
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$MAIN" ] && break
  sleep 0.1
done
[ "$(xdotool getactivewindow 2>/dev/null)" = "$MAIN" ] || fail "the main window is not active after activating the entry"

step "minimise from the entry hides the main window, restore brings it back"
xdotool windowminimize --sync "$ENTRY" 2>/dev/null
for _ in $(seq 50); do
  xdotool search --onlyvisible --pid "$APP" --name 'Tulv v0\.2' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --pid "$APP" --name 'Tulv v0\.2' >/dev/null 2>&1 && fail "the main window stays visible after a minimise"
xdotool windowactivate "$ENTRY" 2>/dev/null
for _ in $(seq 50); do
  xdotool search --onlyvisible --pid "$APP" --name 'Tulv v0\.2' >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --onlyvisible --pid "$APP" --name 'Tulv v0\.2' >/dev/null 2>&1 || fail "the main window did not come back"
sleep 0.3
entries=$("$X11_WINDOW" taskbar-entries "$APP")
[ "$(printf '%s\n' "$entries" | grep -c .)" -eq 1 ] || fail "after the restore, expected one taskbar entry, found: $entries"

step "closing from the entry ends the program with exit code 0"
"$X11_WINDOW" close "$ENTRY" || fail "cannot ask the entry's window to close"
wait_exit STATUS "$APP" 10 || fail "the program did not end"
[ "$STATUS" -eq 0 ] || fail "exit code $STATUS"
session_log "PASS"
