#!/usr/bin/env bash
# Sets up the machine, builds Moniquor and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build jobs at once: JOBS, else CMAKE_BUILD_PARALLEL_LEVEL, else every core.
JOBS=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS
bash scripts/setup.sh
cmake -S . -B out/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMQ_BUILD_TESTS=OFF -DMQ_BUILD_BENCH=OFF >/dev/null
cmake --build out/release --target moniquor
exec out/release/moniquor "$@"
