#!/usr/bin/env bash
# Sets up, builds and starts the player: only the packages and the one target that building and
# running it need (tools/test.sh and tools/bench.sh build the tests and benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --player
# The player compiles with the same flags as in tools/test.sh's release build of this folder
# (warnings are errors there), so running either script after the other compiles nothing twice.
echo "Configuring build/ and building the player"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULV_WERROR=ON -DTULV_BUILD_TESTS=OFF -DTULV_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target anekdoty-tulv
exec build/app/anekdoty-tulv "$@"
