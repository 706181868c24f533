#!/usr/bin/env bash
# Builds and runs every test twice: optimised, then with AddressSanitizer and
# Builds and runs every test twice: optimised, then with AddressSanitizer and
# UndefinedBehaviorSanitizer (and the window's under ThreadSanitizer). Also checks that every
# source file is clang-formatted and clean under clang-tidy, runs each fuzzer for a bounded time,
# builds the web page and runs its tests under Node.js and in headless Chromium, and checks the
# packager's build, the install and the three ways to use the library from another project
# (scripts/check-consumer.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

echo "== Formatting"
find vga_graphics pc frontends mandelbrot examples tests bench fuzz \( -name '*.cpp' -o -name '*.hpp' \) \
  -print0 | xargs -0 clang-format --dry-run --Werror

# The fuzzers (the fuzz preset: clang's libFuzzer with ASan and UBSan), each for a few seconds
# from the committed seeds and the inputs that once failed. What they find is kept under
# build/fuzz/ (crash-*, with the input); a crash fails the run. The corpus they grow stays in
# build/fuzz/corpus/ for the next run.
echo "== Fuzzers"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in settings:10 keys:10 library:30; do
  name=${target%%:*} seconds=${target##*:}
  fuzzer=build/fuzz/fuzz/fuzz_$name
  if [[ ! -x $fuzzer ]]; then
    echo "fuzz_$name: not built (the compiler has no libFuzzer); skipped"
    continue
  fi
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  inputs=("$corpus" "fuzz/corpus/$name")
  [[ -d fuzz/regressions/$name ]] && inputs+=("fuzz/regressions/$name")
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix=build/fuzz/ "${inputs[@]}" >"build/fuzz/$name.log" 2>&1; then
    tail -n 60 "build/fuzz/$name.log"
    echo "fuzz_$name: FAILED (the input is kept in build/fuzz/; add it to fuzz/regressions/$name)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$name.log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "build/fuzz/$name.log")
  coverage=$(grep -o 'cov: [0-9]*' "build/fuzz/$name.log" | tail -n 1)
  echo "fuzz_$name: clean, $runs inputs in ${seconds} s ($speed a second), $coverage"
done

echo "== clang-tidy"
cmake --preset release >/dev/null
scripts/run-clang-tidy.sh build/release

# release: everything; asan: everything under AddressSanitizer and UndefinedBehaviorSanitizer;
# tsan: the tests that use threads (the window) under ThreadSanitizer.
for preset in release asan tsan; do
  echo "== Tests ($preset)"
  cmake --preset "$preset" >/dev/null
  if [[ "$preset" == tsan ]]; then
    cmake --build --preset "$preset" --target window_test
  else
    cmake --build --preset "$preset"
  fi
  ctest --preset "$preset"
done

# The benchmarks, each once and briefly, so that none of them rots (their figures mean nothing
# here; the README says how to measure). The window's run under a virtual display.
echo "== Benchmarks (one short run each)"
for bench in library_bench mandelbrot_bench; do
  build/release/bench/$bench --benchmark_min_time=0.001 --benchmark_format=console >/dev/null
  echo "$bench: ran"
done
xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/window_bench \
  --benchmark_min_time=0.001 >/dev/null
echo "window_bench: ran"

# web: the Emscripten build, its tests under Node.js and in the browser (after release, whose
# viewer and examples make the screenshots the page's pictures must equal).
echo "== Tests (web)"
cmake --preset web >/dev/null
cmake --build --preset web
ctest --preset web

echo "== Packaging and the library in another project"
scripts/check-consumer.sh build/consumer

# Other hosts: aarch64 and s390x cross builds run under qemu-user (scripts/check-cross.sh).
echo "== Other hosts (aarch64, s390x)"; scripts/check-cross.sh build/cross
