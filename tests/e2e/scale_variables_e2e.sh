#!/usr/bin/env bash
# End-to-end test of Qt's scale variables on X11: with QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS
# (by place and by the screen's name) the program lays itself out for the resolution they ask for,
# so its window comes out pixel for pixel as under the equivalent Xft.dpi: of the same size and as
# crisp, where Qt would enlarge a drawing made for 96 dpi or ignore the variable.
#
# Usage: scale_variables_e2e.sh PROGRAM
# Needs: Xvfb, xdotool, xwd, xprop, xrandr, pulseaudio, pactl.
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
PROGRAM=$1
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin Xvfb xdotool xwd xprop xrandr pulseaudio pactl cmp

# Starts the program with the environment given as NAME=VALUE words, waits for its main window
# and writes the window's size and its pixels (xwd without its header, which names the window) to
# FILE; stops the program.
shoot() {
  local file=$1 app main WINDOW X Y WIDTH HEIGHT SCREEN header
  shift
  session_spawn app env XDG_DATA_HOME="$SESSION_DIR/data" "$@" "$PROGRAM"
  tulv_wait_window main "$app" || fail "no main window with $*"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # The first paint follows the map; two shots alike show it finished.
  local previous=""
  for _ in $(seq 50); do
    sleep 0.2
    xwd -silent -id "$main" >"$file.xwd" || continue
    header=$(od -An -N4 -tu1 "$file.xwd" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
    tail -c +"$((header + 1))" "$file.xwd" >"$file.pixels"
    [ -n "$previous" ] && cmp -s "$previous" "$file.pixels" && break
    cp "$file.pixels" "$file.previous" && previous=$file.previous
  done
  echo "${WIDTH}x$HEIGHT" >"$file"
  kill -TERM "$app"
  wait_exit status "$app" 10 || fail "the program did not end with $*"
}

session_start || fail "the session did not start"
mkdir -p "$SESSION_DIR/data"
screen=$(xrandr --current | awk '/ connected/ { print $1; exit }')
[ -n "$screen" ] || fail "the X server names no screen"
session_log "the screen is $screen"

for dpi_factor in "144 1.5" "120 1.25"; do
  read -r dpi factor <<<"$dpi_factor"
  step "Xft.dpi $dpi against the scale variables at $factor"
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi" || fail "cannot set Xft.dpi"
  reference=$SESSION_DIR/xft_$dpi
  shoot "$reference"
  session_log "Xft.dpi $dpi: $(cat "$reference")"
  xprop -root -remove RESOURCE_MANAGER
  for variable in "QT_SCALE_FACTOR=$factor" "QT_SCREEN_SCALE_FACTORS=$factor" \
    "QT_SCREEN_SCALE_FACTORS=$screen=$factor" "QT_SCREEN_SCALE_FACTORS=other=3;$screen=$factor"; do
    shot=$SESSION_DIR/shot
    shoot "$shot" "$variable"
    session_log "$variable: $(cat "$shot")"
    [ "$(cat "$shot")" = "$(cat "$reference")" ] || fail "$variable: the window is $(cat "$shot"), not $(cat "$reference")"
    cmp -s "$shot.pixels" "$reference.pixels" || fail "$variable: the window is drawn otherwise than at Xft.dpi $dpi"
  done
done

# A factor together with Xft.dpi multiplies it, as Qt's own scaling would.
step "Xft.dpi 96 and QT_SCALE_FACTOR 1.5 against Xft.dpi 144"
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	96" || fail "cannot set Xft.dpi"
shoot "$SESSION_DIR/combined" "QT_SCALE_FACTOR=1.5"
[ "$(cat "$SESSION_DIR/combined")" = "$(cat "$SESSION_DIR/xft_144")" ] || fail "Xft.dpi 96 with QT_SCALE_FACTOR=1.5 gives $(cat "$SESSION_DIR/combined")"
cmp -s "$SESSION_DIR/combined.pixels" "$SESSION_DIR/xft_144.pixels" || fail "Xft.dpi 96 with QT_SCALE_FACTOR=1.5 is drawn otherwise"
session_log "PASS"
