#!/usr/bin/env bash
# End-to-end test of the real executable on a Wayland output of fractional scale 1.5, under KWin's
# virtual back end (Debian's compositor that offers wp_fractional_scale_manager_v1):
#   - the compositor tells clients without that protocol (Qt 6.4 has neither it nor wp_viewporter)
#     the next whole scale, 2, and shrinks what they draw to 1.5;
#   - the program therefore draws at scale 2, laid out for 192 pixels per inch (buffers of scale
#     2, twice as wide and high as at scale 1), so its window has the size that 1.5 asks for and
#     is shrunk, never enlarged. A layout for 144 dpi in buffers of scale 2 would come out three
#     quarters of that size, and one in buffers of scale 1 would be enlarged and blurred.
# The client's side of the protocol is read from its WAYLAND_DEBUG log.
#
# Usage: wayland_fractional_e2e.sh PROGRAM
# Needs: kwin_wayland (kwin-wayland), Qt's Wayland platform plugin (qt6-wayland).
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
PROGRAM=$1
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

e2e_begin kwin_wayland
SESSION_AUDIO=none session_start || fail "the session did not start"
unset DISPLAY

# Debian's kwin_wayland carries a file capability (cap_sys_resource), which a process that may not
# gain it (a container) cannot execute; a copy has none.
KWIN="$SESSION_DIR/kwin_wayland"
cp "$(command -v kwin_wayland)" "$KWIN" || fail "cannot copy kwin_wayland"

# Starts KWin on a virtual output of the given scale, on a socket of its own.
start_kwin() {
  local scale=$1
  export WAYLAND_DISPLAY=tulv-kwin-${scale/./-}
  session_spawn KWIN_PID env QT_QPA_PLATFORM=offscreen "$KWIN" --virtual --width 1920 --height 1200 \
    --scale "$scale" --socket "$WAYLAND_DISPLAY" >"$SESSION_DIR/kwin-$scale.log" 2>&1
  for _ in $(seq 150); do
    [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && return 0
    alive "$KWIN_PID" || break
    sleep 0.1
  done
  tail -n 20 "$SESSION_DIR/kwin-$scale.log" >&2
  fail "kwin_wayland did not start"
}

# Starts the program with its client-side protocol log in LOG, waits for its window (titled, with
# a buffer attached) and ends it.
run_program() {
  local log=$1 app status
  mkdir -p "$SESSION_DIR/data"
  # Under AddressSanitizer, with the full unwinder: Qt's Wayland plugin keeps the globals it bound
  # to the end, and only a full stack shows the leak as its own (tools/sanitizers/lsan.supp).
  with_full_leak_stacks session_spawn app env QT_QPA_PLATFORM=wayland XDG_DATA_HOME="$SESSION_DIR/data" WAYLAND_DEBUG=client \
    "$PROGRAM" 2>"$log"
  wayland_wait_window "$app" "$log"
  sleep 1
  kill -TERM "$app"
  wait_exit status "$app" 10 || fail "the program did not end on SIGTERM"
  [ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"
}

# The widest buffer that the client made, "WIDTH HEIGHT".
widest_buffer() {
  sed -n 's/.*wl_shm_pool@[0-9]*\.create_buffer(new id wl_buffer@[0-9]*, [0-9]*, \([0-9]*\), \([0-9]*\),.*/\1 \2/p' "$1" |
    sort -n | tail -n1
}

step "an output of scale 1"
start_kwin 1
run_program "$SESSION_DIR/scale1.log"
read -r width1 height1 <<<"$(widest_buffer "$SESSION_DIR/scale1.log")"
session_log "widest buffer at scale 1: ${width1}x$height1"
[ "${width1:-0}" -ge 400 ] || fail "no buffer as wide as the window"
kill -TERM "$KWIN_PID"
wait_exit status "$KWIN_PID" 10 || fail "kwin_wayland did not end"

step "an output of scale 1.5: the window drawn at scale 2, for 192 dpi, and shrunk by the compositor"
start_kwin 1.5
run_program "$SESSION_DIR/scale15.log"
grep -q 'wl_registry@[0-9]*\.global([0-9]*, "wp_fractional_scale_manager_v1"' "$SESSION_DIR/scale15.log" ||
  fail "the compositor offers no wp_fractional_scale_manager_v1: not an output of fractional scale"
scales=$(sed -n 's/.*wl_output@[0-9]*\.scale(\([0-9]*\))$/\1/p' "$SESSION_DIR/scale15.log" | sort -u | paste -sd ' ')
session_log "scales the compositor told: $scales"
[ "$scales" = 2 ] || fail "at 1.5 the compositor told scale $scales, expected the next whole scale, 2"
grep -q 'wl_surface@[0-9]*\.set_buffer_scale(2)' "$SESSION_DIR/scale15.log" ||
  fail "the window's buffers are not marked as drawn at scale 2: the compositor would enlarge them"
read -r width15 height15 <<<"$(widest_buffer "$SESSION_DIR/scale15.log")"
session_log "widest buffer at scale 1.5: ${width15}x$height15"
[ $((width15 * 100)) -ge $((width1 * 190)) ] && [ $((width15 * 100)) -le $((width1 * 210)) ] &&
  [ $((height15 * 100)) -ge $((height1 * 190)) ] && [ $((height15 * 100)) -le $((height1 * 210)) ] ||
  fail "at 1.5 the window is ${width15}x$height15 pixels, at 1 ${width1}x$height1: not laid out for 192 dpi"
session_log "PASS"
