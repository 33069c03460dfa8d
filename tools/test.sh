#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless: once as built for release, once more
# with AddressSanitizer and UndefinedBehaviorSanitizer (leaks included), and the unit tests once
# more with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

# Source checks: one layout for every C++ file, no include cycle between units.
# safe.directory: run as root over a checkout that another user cloned, git would refuse to list.
git -c safe.directory="$PWD" ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
python3 tools/checks/include_cycles.py

# tools/run.sh configures the same folder with the same flags but without tests and benchmarks;
# switch them back on. The player's objects are shared, so neither script compiles them again.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULV_BUILD_TESTS=ON -DTULV_BUILD_BENCH=ON -DTULV_WERROR=ON >/dev/null
cmake --build build -j2
(cd build && ctest --output-on-failure -j2 --timeout 300)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTULV_SANITIZE=ON -DTULV_BUILD_BENCH=OFF -DTULV_WERROR=ON >/dev/null
cmake --build build-asan -j2
# Leaks are reported too; tools/sanitizers/lsan.supp names third-party libraries only.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j2 --timeout 600)

# ThreadSanitizer, in a build folder of its own, over the unit tests (the media and end-to-end
# tests join once the media back end's worker thread runs clean under it). The first report
# fails the test; tools/sanitizers/tsan.supp names third-party libraries only.
tsan_start=$(date +%s)
tsan_suppressions="$PWD/tools/sanitizers/tsan.supp"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULV_SANITIZE_THREAD=ON -DTULV_BUILD_TESTS=ON \
  -DTULV_BUILD_BENCH=OFF -DTULV_WERROR=ON >/dev/null
cmake --build build-tsan -j2 --target unit_tests
(cd build-tsan && ASAN_OPTIONS= \
  TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$tsan_suppressions" \
  ctest --output-on-failure -j2 --timeout 600 -L '^unit$')
echo "ThreadSanitizer pass: $(($(date +%s) - tsan_start)) s"
