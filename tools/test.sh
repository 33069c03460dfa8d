#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless: once as built for release, once more
# with AddressSanitizer and UndefinedBehaviorSanitizer (leaks included), and the in-process and
# end-to-end tests once more with ThreadSanitizer, after its canary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# A failing build stops the script; a failing test pass is noted and the next pass still runs, so
# one run shows every pass's failures.
failed=()

# Source checks: one layout for every C++ file, no include cycle between units.
# safe.directory: run as root over a checkout that another user cloned, git would refuse to list.
git -c safe.directory="$PWD" ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
python3 tools/checks/include_cycles.py

# tools/run.sh configures the same folder with the same flags but without tests and benchmarks;
# switch them back on. The player's objects are shared, so neither script compiles them again.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULV_BUILD_TESTS=ON -DTULV_BUILD_BENCH=ON -DTULV_WERROR=ON >/dev/null
cmake --build build -j2
(cd build && ctest --output-on-failure -j2 --timeout 300) || failed+=(release)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTULV_SANITIZE=ON -DTULV_BUILD_BENCH=OFF -DTULV_WERROR=ON >/dev/null
cmake --build build-asan -j2
# Leaks are reported too; tools/sanitizers/lsan.supp names third-party libraries only.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j2 --timeout 600) || failed+=("ASan + UBSan")

# ThreadSanitizer, in a build folder of its own, over the unit, ui, desktop, graphics, store, media
# and end-to-end tests (but those that judge sound fidelity or the time bounds of a press, which so
# slow a build cannot meet). The first report fails the test; tools/sanitizers/tsan.supp silences
# only what is raised inside third-party libraries. G_SLICE: GLib's slice allocator hands memory
# between threads out of the sanitizer's sight.
tsan_start=$(date +%s)
tsan_suppressions="$PWD/tools/sanitizers/tsan.supp"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULV_SANITIZE_THREAD=ON -DTULV_BUILD_TESTS=ON \
  -DTULV_BUILD_BENCH=OFF -DTULV_WERROR=ON >/dev/null
cmake --build build-tsan -j2
# Reports go to files, since the end-to-end scripts keep the program's own output to themselves.
tsan_reports="$PWD/build-tsan/tsan-reports"
rm -rf "$tsan_reports" && mkdir -p "$tsan_reports"
tsan_options="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$tsan_suppressions"
# First the canary: a deliberate race in our own code inside the event loop, which must be reported
# through the same suppressions (it keeps its report to itself). Were it silenced, so would be ours.
(cd build-tsan && TSAN_OPTIONS="$tsan_options" ctest --output-on-failure --no-tests=error -L '^tsan-canary$') ||
  failed+=("ThreadSanitizer canary")
(cd build-tsan && ASAN_OPTIONS= G_SLICE=always-malloc TSAN_OPTIONS="$tsan_options:log_path=$tsan_reports/report" \
  ctest --output-on-failure -j2 --timeout 600 -L '^(unit|ui|desktop|graphics|store|media|e2e)$' -LE '^realtime$') ||
  { cat "$tsan_reports"/* >&2 2>/dev/null; failed+=(ThreadSanitizer); }
echo "ThreadSanitizer pass: $(($(date +%s) - tsan_start)) s"

if [ ${#failed[@]} -gt 0 ]; then
  printf 'Failed test passes: %s\n' "${failed[*]}" >&2
  exit 1
fi
echo "Every test pass passed."
