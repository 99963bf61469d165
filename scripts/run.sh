#!/usr/bin/env bash
# Sets up the machine, builds Moniquor and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B out/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMQ_BUILD_TESTS=OFF -DMQ_BUILD_BENCH=OFF >/dev/null
cmake --build out/release --target moniquor
exec out/release/moniquor "$@"
