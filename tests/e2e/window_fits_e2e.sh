#!/usr/bin/env bash
# End-to-end test of where the window opens, under a window manager with a taskbar (icewm) on
# private X servers of several sizes and resolutions: on a screen where the stored position
# 397, 372 leaves the whole framed window inside the available area it opens there; on smaller
# screens it moves up and left just enough to lie wholly inside the area without the taskbar.
#
# Usage: window_fits_e2e.sh PROGRAM
# Needs: Xvfb, icewm, xdotool, xprop, pulseaudio, pactl.
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
PROGRAM=$1
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin Xvfb icewm xdotool xprop pulseaudio pactl

# Prints "LEFT TOP WIDTH HEIGHT" of a window with the frame that the window manager put round it.
framed_geometry() {
  local window=$1 extents WINDOW X Y WIDTH HEIGHT SCREEN left=0 right=0 top=0 bottom=0
  eval "$(xdotool getwindowgeometry --shell "$window")" || return 1
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
  [ -n "$extents" ] && IFS=, read -r left right top bottom <<<"$extents"
  echo "$((X - left)) $((Y - top)) $((WIDTH + left + right)) $((HEIGHT + top + bottom))"
}

# Prints "LEFT TOP WIDTH HEIGHT" of the area that the window manager leaves to windows.
work_area() {
  xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ' | awk -F, '{ print $1, $2, $3, $4 }'
}

# One screen: SIZE (as for Xvfb), DPI, and what is expected: "designed" or "fits".
check_screen() {
  local size=$1 dpi=$2 expect=$3 app main area frame ax ay aw ah fx fy fw fh
  step "a screen of $size at $dpi dpi: the window $([ "$expect" = designed ] && echo "opens at 397, 372" || echo "fits")"
  SESSION_SCREEN=$size session_start || fail "the session did not start"
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi" || fail "cannot set Xft.dpi"
  session_spawn WM icewm
  for _ in $(seq 100); do
    [ -n "$(work_area)" ] && break
    sleep 0.1
  done
  area=$(work_area)
  [ -n "$area" ] || fail "icewm published no work area"
  tulv_start app "$PROGRAM" "$SESSION_DIR/data"
  tulv_wait_window main "$app" || fail "no main window"
  read -r ax ay aw ah <<<"$area"
  # The frame arrives after the window is first mapped, and the window is fitted again then.
  for _ in $(seq 50); do
    sleep 0.1
    frame=$(framed_geometry "$main") || continue
    read -r fx fy fw fh <<<"$frame"
    [ -n "$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | grep '=')" ] || continue
    if [ "$expect" = designed ]; then
      [ "$fx" -eq 397 ] && [ "$fy" -eq 372 ] && break
    else
      [ "$fx" -ge "$ax" ] && [ "$fy" -ge "$ay" ] && [ $((fx + fw)) -le $((ax + aw)) ] &&
        [ $((fy + fh)) -le $((ay + ah)) ] && break
    fi
  done
  sleep 0.5
  frame=$(framed_geometry "$main") || fail "cannot read the window's geometry"
  read -r fx fy fw fh <<<"$frame"
  session_log "work area $ax,$ay ${aw}x$ah; framed window at $fx,$fy ${fw}x$fh"
  # The layout grew with the resolution: 425 pixels of client width at 96 dpi.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  [ $((WIDTH * 96)) -ge $((425 * dpi * 9 / 10)) ] || fail "the window is $WIDTH pixels wide at $dpi dpi"
  if [ "$expect" = designed ]; then
    [ "$fx" -eq 397 ] && [ "$fy" -eq 372 ] || fail "the window opened at $fx, $fy, not at 397, 372"
  else
    [ "$fx" -ge "$ax" ] && [ "$fy" -ge "$ay" ] || fail "the window's frame begins above or left of the work area"
    [ $((fx + fw)) -le $((ax + aw)) ] || fail "the window's right edge $((fx + fw)) lies beyond $((ax + aw))"
    [ $((fy + fh)) -le $((ay + ah)) ] || fail "the window's bottom edge $((fy + fh)) lies beyond $((ay + ah))"
    # Just enough: the window still touches the area's bottom or right edge where it moved.
    { [ "$fy" -eq 372 ] || [ $((fy + fh)) -eq $((ay + ah)) ]; } || fail "the window moved up further than needed"
    { [ "$fx" -eq 397 ] || [ $((fx + fw)) -eq $((ax + aw)) ]; } || fail "the window moved left further than needed"
  fi
  session_stop
}

check_screen 1280x1024x24 96 designed
check_screen 1366x768x24 96 fits
check_screen 1920x1080x24 144 fits
session_log "PASS"
