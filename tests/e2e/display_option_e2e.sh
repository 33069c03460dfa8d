#!/usr/bin/env bash
# End-to-end test of the X display that the user names on the command line: with DISPLAY unset,
# `-display :N` and `--display :N` open the main window on that display, and the program ends
# with exit code 0 when the window is closed.
#
# Usage: display_option_e2e.sh PROGRAM X11_WINDOW
# Needs: Xvfb, xdotool.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM X11_WINDOW" >&2
  exit 2
fi
PROGRAM=$1 X11_WINDOW=$2
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin Xvfb xdotool

SESSION_AUDIO=none session_start || fail "the session did not start"
NAMED=$DISPLAY

for option in -display --display; do
  step "DISPLAY unset, $option $NAMED: the window opens on that display"
  mkdir -p "$SESSION_DIR/data"
  session_spawn APP env -u DISPLAY XDG_DATA_HOME="$SESSION_DIR/data" "$PROGRAM" "$option" "$NAMED"
  tulv_wait_window MAIN "$APP" || fail "no main window on $NAMED with $option"
  [[ "$("$X11_WINDOW" window-state "$MAIN")" == viewable* ]] ||
    fail "the main window is '$("$X11_WINDOW" window-state "$MAIN")', not viewable"
  "$X11_WINDOW" close "$MAIN" || fail "cannot close the main window"
  wait_exit STATUS "$APP" 10 || fail "the program did not end"
  [ "$STATUS" -eq 0 ] || fail "exit code $STATUS"
done
session_log "PASS"
