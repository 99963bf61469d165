#!/usr/bin/env bash
# Sets up the machine, builds every test and runs them: the concurrency tests under
# ThreadSanitizer, then everything under AddressSanitizer with UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

if compgen -G "tests/concurrency/*.cpp" >/dev/null; then
  cmake -S . -B out/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMQ_SANITIZE=thread \
        -DMQ_BUILD_BENCH=OFF >/dev/null
  cmake --build out/tsan --target concurrency_tests
  ctest --test-dir out/tsan --output-on-failure
fi

cmake -S . -B out/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMQ_SANITIZE=address >/dev/null
cmake --build out/asan
ctest --test-dir out/asan --output-on-failure -j "$(nproc)"
