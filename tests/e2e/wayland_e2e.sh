#!/usr/bin/env bash
# End-to-end test of the real executable on a Wayland compositor (weston's headless back end):
#   - the main window appears, titled "Анекдоты Tulv v0.2", and the program keeps running;
#   - the program makes exactly one top-level window: on Wayland no helper window carries the
#     taskbar entry, which the main window carries itself;
#   - on an output of scale 2 the window is drawn at the output's own pixels (buffers of scale 2,
#     twice as wide and high as at scale 1), laid out for 192 pixels per inch, where the
#     compositor would otherwise enlarge a 96-dpi drawing;
#   - a screen reader sees one top-level object, the main window, and a play press through the
#     accessibility interface sounds on the PulseAudio null sink, titled with the joke.
# The client's side of the protocol is read from its WAYLAND_DEBUG log.
#
# Usage: wayland_e2e.sh PROGRAM
# Needs: weston (with its headless back end), Qt's Wayland platform plugin (qt6-wayland),
# dbus-daemon, at-spi2-core, python3-pyatspi.
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
PROGRAM=$1
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=media_bus.sh
source "$(dirname "$0")/media_bus.sh"

e2e_begin weston pulseaudio pactl dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher /usr/bin/python3
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"

session_start || fail "the session did not start"
unset DISPLAY
export QT_QPA_PLATFORM=wayland

# Starts weston headless with one output of the given scale, on a socket of its own.
start_weston() {
  local scale=$1
  export WAYLAND_DISPLAY=tulv-e2e-$scale
  session_spawn WESTON weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    --width=1920 --height=1200 --scale="$scale" --no-config --log="$SESSION_DIR/weston-$scale.log"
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
  local log=$1 shown=""
  mkdir -p "$SESSION_DIR/data"
  with_full_leak_stacks session_spawn APP env XDG_DATA_HOME="$SESSION_DIR/data" WAYLAND_DEBUG=client "$PROGRAM" 2>"$log"
  for _ in $(seq 150); do
    alive "$APP" || { tail -n 20 "$log" >&2; fail "the program ended before showing its window"; }
    if grep -q 'xdg_toplevel@[0-9]*\.set_title("Анекдоты Tulv v0.2")' "$log" &&
      grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$log"; then
      shown=yes
      break
    fi
    sleep 0.1
  done
  [ -n "$shown" ] || { tail -n 20 "$log" >&2; fail "no window titled \"Анекдоты Tulv v0.2\" within 15 s"; }
  sleep 1
  alive "$APP" || fail "the program ended after showing its window"
}

stop_program() {
  kill -TERM "$APP"
  wait_exit STATUS "$APP" 10 || fail "the program did not end on SIGTERM"
  [ "$STATUS" -eq 0 ] || fail "exit code $STATUS after SIGTERM"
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

step "a play press through the accessibility interface sounds"
/usr/bin/python3 "$(dirname "$0")/atspi_press.py" "$APP" || fail "the screen reader's press failed"
wait_streams "$APP" playing || fail "no sound after the press"
wait_title "$APP" "Два кореша." || exit 1
stop_program
session_log "PASS"
