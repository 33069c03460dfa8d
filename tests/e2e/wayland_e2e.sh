#!/usr/bin/env bash
# End-to-end test of the real executable on a Wayland compositor (weston's headless back end):
#   - the main window appears, titled "Анекдоты Tulv v0.2", and the program keeps running;
#   - the program makes exactly one top-level window: on Wayland no helper window carries the
#     taskbar entry, which the main window carries itself;
#   - on an output of scale 2 the window is drawn at the output's own pixels (buffers of scale 2,
#     twice as wide and high as at scale 1), laid out for 192 pixels per inch, where the
#     compositor would otherwise enlarge a 96-dpi drawing; read off the compositor's screenshots
#     at both scales: title rows twice as tall and twice as far apart, glyph edges as sharp as at
#     scale 1, and neither the titles nor the picture enlarged pixel by pixel;
#   - a screen reader sees one top-level object, the main window, and a play press through the
#     accessibility interface sounds on the PulseAudio null sink, titled with the joke.
# The client's side of the protocol is read from its WAYLAND_DEBUG log. With SESSION_KEEP set, the
# screenshots stay in the session's folder (scale1.png, scale2.png).
#
# Usage: wayland_e2e.sh PROGRAM WINDOW_SHOT
#   WINDOW_SHOT: the e2e_window_shot helper, which measures the window in a screenshot
# Needs: weston (with its headless back end and weston-screenshooter), Qt's Wayland platform
# plugin (qt6-wayland), dbus-daemon, at-spi2-core, python3-pyatspi.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM WINDOW_SHOT" >&2
  exit 2
fi
PROGRAM=$1
WINDOW_SHOT=$2
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=media_bus.sh
source "$(dirname "$0")/media_bus.sh"

e2e_begin weston weston-screenshooter pulseaudio pactl dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher /usr/bin/python3
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"

session_start || fail "the session did not start"
unset DISPLAY
export QT_QPA_PLATFORM=wayland

# A plain magenta desktop (no background picture) without a panel, so that the window is everything
# else in a screenshot.
cat >"$SESSION_DIR/weston.ini" <<'EOF'
[shell]
background-color=0xffff00ff
background-image=
panel-position=none
EOF

# Starts weston headless with one output of the given scale, on a socket of its own. The back end
# draws nothing unless given a renderer, and a screenshot of nothing never comes; weston 10 offers
# its screenshot protocol only with --debug.
start_weston() {
  local scale=$1
  export WAYLAND_DISPLAY=tulv-e2e-$scale
  session_spawn WESTON weston --backend=headless-backend.so --use-pixman --debug --socket="$WAYLAND_DISPLAY" \
    --idle-time=0 --width=1920 --height=1200 --scale="$scale" --config="$SESSION_DIR/weston.ini" \
    --log="$SESSION_DIR/weston-$scale.log"
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && return 0
    alive "$WESTON" || break
    sleep 0.1
  done
  cat "$SESSION_DIR/weston-$scale.log" >&2
  fail "weston did not start"
}

# Starts the program with its client-side protocol log in LOG and waits for its window: titled,
# with a buffer attached.
start_program() {
  local log=$1
  mkdir -p "$SESSION_DIR/data"
  with_full_leak_stacks session_spawn APP env XDG_DATA_HOME="$SESSION_DIR/data" WAYLAND_DEBUG=client "$PROGRAM" 2>"$log"
  wayland_wait_window "$APP" "$log"
  sleep 1
  alive "$APP" || fail "the program ended after showing its window"
}

stop_program() {
  kill -TERM "$APP"
  wait_exit STATUS "$APP" 10 || fail "the program did not end on SIGTERM"
  [ "$STATUS" -eq 0 ] || fail "exit code $STATUS after SIGTERM"
}

# Takes a screenshot of the whole output into FILE and measures the window in it: sets, with the
# prefix, the variables that e2e_window_shot prints (PREFIX_titles, PREFIX_title_height...).
measure_window() {
  local file=$1 prefix=$2 name value shots
  shots=$(mktemp -d "$SESSION_DIR/shot.XXXXXX")
  (cd "$shots" && timeout 20 weston-screenshooter) || fail "weston-screenshooter failed"
  mv "$shots"/*.png "$file" || fail "weston-screenshooter wrote no screenshot"
  "$WINDOW_SHOT" "$file" >"$file.txt" || fail "the window cannot be measured in $file"
  while read -r name value; do
    printf -v "${prefix}_$name" '%s' "$value"
  done <"$file.txt"
  session_log "$(basename "$file"): $(paste -sd ';' "$file.txt")"
}

# Whether NUMERATOR / DENOMINATOR lies between LOW and HIGH percent.
ratio_within() {
  local numerator=$1 denominator=$2 low=$3 high=$4
  [ $((numerator * 100)) -ge $((denominator * low)) ] && [ $((numerator * 100)) -le $((denominator * high)) ]
}

# The widest buffer that the client made, "WIDTH HEIGHT".
widest_buffer() {
  sed -n 's/.*wl_shm_pool@[0-9]*\.create_buffer(new id wl_buffer@[0-9]*, [0-9]*, \([0-9]*\), \([0-9]*\),.*/\1 \2/p' "$1" |
    sort -n | tail -n1
}

step "an output of scale 1: the window appears, the only top-level window"
start_weston 1
start_program "$SESSION_DIR/scale1.log"
toplevels=$(grep -c '\.get_toplevel(new id xdg_toplevel@' "$SESSION_DIR/scale1.log")
session_log "top-level windows created: $toplevels"
[ "$toplevels" -eq 1 ] || fail "the program created $toplevels top-level windows, expected one"
read -r width1 height1 <<<"$(widest_buffer "$SESSION_DIR/scale1.log")"
session_log "widest buffer at scale 1: ${width1}x$height1"
[ "${width1:-0}" -ge 425 ] || fail "no buffer as wide as the window"
measure_window "$SESSION_DIR/scale1.png" one
[ "$one_titles" -eq 9 ] || fail "at scale 1 the first page shows $one_titles title rows, expected 9"
stop_program

step "an output of scale 2: the window is drawn at the output's pixels, laid out for 192 dpi"
start_weston 2
# A private session bus with its accessibility bus, and Qt's bridge on, for the press below.
bus_start BUS DBUS_SESSION_BUS_ADDRESS || exit 1
export DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
a11y_bus_start || exit 1
start_program "$SESSION_DIR/scale2.log"
toplevels=$(grep -c '\.get_toplevel(new id xdg_toplevel@' "$SESSION_DIR/scale2.log")
[ "$toplevels" -eq 1 ] || fail "at scale 2 the program created $toplevels top-level windows, expected one"
grep -q 'wl_surface@[0-9]*\.set_buffer_scale(2)' "$SESSION_DIR/scale2.log" ||
  fail "the window's buffers are not marked as drawn at scale 2: the compositor would enlarge them"
read -r width2 height2 <<<"$(widest_buffer "$SESSION_DIR/scale2.log")"
session_log "widest buffer at scale 2: ${width2}x$height2"
# Twice the pixels of scale 1 each way, give or take the rounding of a layout scaled by its font.
[ $((width2 * 100)) -ge $((width1 * 190)) ] && [ $((width2 * 100)) -le $((width1 * 210)) ] ||
  fail "at scale 2 the window is ${width2} pixels wide, at scale 1 ${width1}: not drawn at twice the pixels"

step "the screenshot at scale 2: text drawn at 192 dpi, crisp, and the picture smoothly enlarged"
measure_window "$SESSION_DIR/scale2.png" two
[ "$two_titles" -eq 9 ] || fail "at scale 2 the first page shows $two_titles title rows, expected 9"
ratio_within "$two_title_height" "$one_title_height" 180 220 ||
  fail "title ink $two_title_height pixels tall at scale 2, $one_title_height at scale 1: not twice"
ratio_within "$two_title_pitch" "$one_title_pitch" 180 220 ||
  fail "title rows $two_title_pitch pixels apart at scale 2, $one_title_pitch at scale 1: not twice"
# Glyphs drawn at the output's pixels go from the picture to the ink within a pixel or two, as at
# scale 1 (about 0.9 of the edges); a 96-dpi drawing smoothly enlarged spreads most edges wider
# (about 0.3), and one enlarged pixel by pixel repeats every pixel 2 x 2 (blockiness 1).
awk -v s="$two_sharp_edges" 'BEGIN { exit !(s >= 0.7) }' ||
  fail "only $two_sharp_edges of the glyph edges at scale 2 are sharp: the text is enlarged, not drawn at 192 dpi"
awk -v t="$two_titles_blocky" -v p="$two_picture_blocky" 'BEGIN { exit !(t <= 0.3 && p <= 0.3) }' ||
  fail "at scale 2 the titles (blockiness $two_titles_blocky) or the picture ($two_picture_blocky) are enlarged pixel by pixel"

step "a play press through the accessibility interface sounds"
/usr/bin/python3 "$(dirname "$0")/atspi_press.py" "$APP" || fail "the screen reader's press failed"
wait_streams "$APP" playing || fail "no sound after the press"
wait_title "$APP" "Два кореша." || exit 1
stop_program
session_log "PASS"
