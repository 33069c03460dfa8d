#!/usr/bin/env bash
# End-to-end test of what a screen reader receives: the real executable under Xvfb with a private
# session bus and its own accessibility bus (at-spi-bus-launcher, at-spi2-registryd), Qt's bridge
# switched on, and atspi_events.py listening as a screen reader does (pyatspi): the main window is
# a frame named by its caption, each page a page tab named after its tab with its children in Tab
# order, and Tab into a page and Ctrl+Tab each bring exactly one focus event, on the button that
# has the keyboard, inside the page it belongs to; after an error box is answered the focus event
# names the button that was pressed.
#
# Usage: atspi_e2e.sh PROGRAM X11_WINDOW
# Needs: Xvfb, xdotool, dbus-daemon, at-spi2-core, python3-pyatspi.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin Xvfb xdotool dbus-daemon /usr/libexec/at-spi-bus-launcher /usr/bin/python3
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"

session_start || fail "cannot start Xvfb and PulseAudio"

step "a private session bus and accessibility bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$SESSION_DIR/bus"
session_spawn busd dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
for _ in $(seq 50); do [ -S "$SESSION_DIR/bus" ] && break; sleep 0.1; done
[ -S "$SESSION_DIR/bus" ] || fail "the private session bus did not start"
a11y_bus_start || exit 1

step "the player, with Qt's accessibility bridge on"
# Its key events pass through Qt's screen-reader bridge, whose leak at the end is told by its full stack.
with_full_leak_stacks session_spawn player env XDG_DATA_HOME="$SESSION_DIR/data" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$PROGRAM"
tulv_wait_window window "$player" || exit 1
sleep 0.5

/usr/bin/python3 "$(dirname "$0")/atspi_events.py" "$player" "$window" || fail "the screen reader's view is wrong"

kill -TERM "$player"
wait_exit status "$player" 10 || exit 1
[ "$status" -eq 0 ] || fail "the player exited with $status after SIGTERM"
session_log "PASS"
