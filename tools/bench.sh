#!/usr/bin/env bash
# Builds and runs every benchmark headless and prints their figures, each beside its floor measured
# the same way in the same run (the presses on PipeWire alone: with every core busy beside an idle
# machine); asserts nothing about speed.
# The X display, the PulseAudio null sink and PipeWire with its null sink are private to this run
# (tests/e2e/session.sh, tests/e2e/pipewire.sh).
#
# Usage: tools/bench.sh [--quick]   (--quick: fewer repetitions and 10 s idle stretches in place
#                                    of 60 s)
# BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=""
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
runs=${quick:+5}; runs=${runs:-15}
# Start-up above its floor is a small difference of two medians, taken on a machine shared with the
# X server; with 31 starts of each kind it moves less from run to run than with 15.
startup_runs=${quick:+5}; startup_runs=${startup_runs:-31}
idle_seconds=${quick:+10}; idle_seconds=${idle_seconds:-60}
build=${BUILD_DIR:-build}
# GStreamer's plugin registry is built once and kept, as on a user's machine.
export SESSION_CACHE="$(realpath -m "$build")/bench-cache"
mkdir -p "$SESSION_CACHE"

bash tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULV_BUILD_BENCH=ON -DTULV_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target anekdoty-tulv bench_unpack bench_pages bench_startup bench_playback \
  bench_timeline unpack_window idle_window e2e_x11_window bench_pipewire_presses bare_playbin

# shellcheck source=../tests/e2e/session.sh
source tests/e2e/session.sh
# shellcheck source=../tests/e2e/media_bus.sh
source tests/e2e/media_bus.sh
# shellcheck source=../tests/e2e/pipewire.sh
source tests/e2e/pipewire.sh
trap session_stop EXIT
trap 'exit 130' INT TERM HUP

heading() { printf '\n== %s\n' "$*"; }

heading "unpacking the recordings (bench/unpack)"
"$build/bench/unpack/bench_unpack" "$runs"

heading "first paint of each page, offscreen (bench/pages)"
# Qt's offscreen platform notes every raise and the missing runtime folder; noise here.
quiet_qt() { grep -v -e 'does not support raise()' -e 'XDG_RUNTIME_DIR not set' >&2 || true; }
"$build/bench/pages/bench_pages" "$runs" 2> >(quiet_qt)

session_start
heading "fork to the window mapped and painted beside an empty window and the unpack alone, and the start-up timeline, Xvfb (bench/startup)"
"$build/bench/startup/bench_startup" "$build/app/anekdoty-tulv" "$build/bench/idle/idle_window" \
  "$build/bench/startup/unpack_window" "$build/bench/startup/bench_timeline" "$startup_runs"

heading "play press to the first sound at the output beside a bare playbin, PulseAudio null sink (bench/playback)"
"$build/bench/playback/bench_playback" "$runs" 2> >(quiet_qt)

heading "play presses on the executable, by X click and by Space, the first 1 s and 5 s after the window maps, beside a warmed bare playbin, PulseAudio null sink (bench/playback)"
bash bench/playback/executable_presses.sh "$build/app/anekdoty-tulv" "$build/tests/e2e/e2e_x11_window" \
  "$build/bench/playback/bare_playbin" resources/recordings "${quick:+1}"

heading "peak resident memory after all six pages beside an empty window, Xvfb (bench/memory)"
bash bench/memory/memory.sh "$build/app/anekdoty-tulv" "$build/bench/idle/idle_window" "${quick:+1}"
session_stop

heading "play presses on PipeWire alone, idle and with every core busy, null sink (bench/playback)"
SESSION_AUDIO=none session_start
pipewire_start alone && pipewire_null_sink bench-null &&
  "$build/bench/playback/bench_pipewire_presses" resources/recordings "$((runs * 20))"
session_stop

heading "an idle stretch (bench/idle)"
bash bench/idle/idle.sh "$build/app/anekdoty-tulv" "$build/bench/idle/idle_window" \
  "$build/tests/e2e/e2e_x11_window" "$idle_seconds"
