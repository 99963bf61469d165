#!/usr/bin/env bash
# Sets up the machine, builds every test and runs them: the concurrency tests under
# ThreadSanitizer, then everything under AddressSanitizer with UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# Jobs at once for the builds, the tests and the fuzz runs: JOBS, else CMAKE_BUILD_PARALLEL_LEVEL,
# else every core.
JOBS=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS
# Each phase says how long it took, so a slow run shows where its time went.
phase_start=$SECONDS
phase_done() { echo "test.sh: $1 took $((SECONDS - phase_start)) s"; phase_start=$SECONDS; }
bash scripts/setup.sh
phase_done "setup"

if compgen -G "tests/concurrency/*.cpp" >/dev/null; then
  cmake -S . -B out/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMQ_SANITIZE=thread \
        -DMQ_BUILD_BENCH=OFF >/dev/null
  cmake --build out/tsan --target concurrency_tests
  phase_done "thread-sanitizer build"
  ctest --test-dir out/tsan --output-on-failure -j "$JOBS"
  phase_done "thread-sanitizer tests"
fi

# Short bounded fuzz runs of the parsers of outside bytes (libFuzzer, built with clang), with a
# fixed seed so that a run can be repeated.
if [ -f fuzz/CMakeLists.txt ]; then
  cmake -S fuzz -B out/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build out/fuzz
  phase_done "fuzz build"
  fuzz_one() {
    local target=$1 dict=() options=()
    mkdir -p "out/fuzz/corpus/$target"
    [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
    # Whole datagrams and streams reach 64 KB, and so does the nesting in them.
    case $target in
      osc_datagram|artnet_datagram|osc_stream|html_text) options=(-max_len=65536) ;;
    esac
    if ! "out/fuzz/fuzz_$target" -seed=1 -max_total_time=15 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="out/fuzz/$target-" "${dict[@]}" "${options[@]}" \
        "out/fuzz/corpus/$target" "fuzz/corpus/$target" >"out/fuzz/$target.log" 2>&1; then
      cat "out/fuzz/$target.log"
      echo "fuzz_$target FAILED"
      return 1
    fi
    echo "fuzz_$target: $(grep -E '^Done' "out/fuzz/$target.log")"
  }
  export -f fuzz_one
  # JOBS targets at a time; any failure fails the script.
  for src in fuzz/fuzz_*.cpp; do target=$(basename "$src" .cpp); echo "${target#fuzz_}"; done |
    xargs -P "$JOBS" -I{} bash -c 'fuzz_one "$1"' _ {}
  phase_done "fuzz runs"
fi

# No test runs the benchmarks: they are built in the Release tree they are measured in.
cmake -S . -B out/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMQ_SANITIZE=address \
      -DMQ_BUILD_BENCH=OFF >/dev/null
cmake --build out/asan
phase_done "address-sanitizer build"
# ctest's own summary closes the output and gives the time of this last phase.
ctest --test-dir out/asan --output-on-failure -j "$JOBS"
