#!/usr/bin/env bash
# The test command, in stages, each with its output in build/logs/<stage>.log:
#   scripts/run-tests.sh         everything CI runs: the formatting, each fuzzer for a bounded time,
#                                clang-tidy, every test optimised and with AddressSanitizer and
#                                UndefinedBehaviorSanitizer, the window's under ThreadSanitizer,
#                                the benchmarks once, the web page's tests under Node.js and in
#                                headless Chromium, and the packager's build, the install, the
#                                Debian package and the library in another project
#                                (scripts/check-consumer.sh, as ctest --preset consumer)
#   scripts/run-tests.sh quick   the inner loop: the formatting, the quick preset's build (the
#                                release build without link-time optimisation, whose many links
#                                are most of a rebuild after a small change, and without the
#                                benchmarks) and its tests
# Each stage prints one line with its outcome and time. Every stage runs, also after one failed;
# one that needs a stage that failed (the build of what it tests) is not run, and counts as one
# failed. The failed stages come last, each with the lines of its log that say why, and then the
# last line, which counts every test of every test runner (ctest, Node.js's) and each other
# stage as one: "N passed, N failed[, N skipped]". The status is 1 when anything failed. The
# lines are kept in build/logs/run-tests.txt (run-tests-quick.txt); the stages are
# scripts/lib/stages.sh's.
# VGA_TEST_JOBS=N runs ctest with N jobs instead of the presets' numbers.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-full}
case "$mode" in
  full | quick) ;;
  *) echo "usage: $0 [quick]" >&2; exit 2 ;;
esac

source scripts/lib/stages.sh
if [[ "$mode" == quick ]]; then stages_begin run-tests-quick; else stages_begin run-tests; fi
# A failed stage does not end the command: the summary lists it last.
stage_failed() { :; }

# ctest ARGS...: the tests of a preset; counts them, and the reasons of the skipped ones from the
# test log (GoogleTest prints "<file>:<line>: Skipped" and the reason on the next line).
run_ctest() {
  local status=0
  ctest "$@" --output-on-failure ${VGA_TEST_JOBS:+-j$VGA_TEST_JOBS} || status=$?
  local counts project
  counts=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' \
    "$STAGE_LOG")
  if [[ -z "$counts" ]]; then
    echo "ctest ran no tests"
    return 1
  fi
  local failed_count=${counts% *} total=${counts#* } skipped_count
  skipped_count=$(grep -cE '^[[:space:]]+[0-9]+ - .* \((Skipped|Disabled)\)$' "$STAGE_LOG" || true)
  echo "counts $((total - failed_count - skipped_count)) $failed_count $skipped_count" \
    >>"$STAGE_RESULTS"
  project=$(sed -n 's/^Test project //p' "$STAGE_LOG" | head -n 1)
  if ((skipped_count > 0)) && [[ -f "$project/Testing/Temporary/LastTest.log" ]]; then
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
         reason == 1 { print "why " name ": " $0; reason = 0 }
         /: Skipped$/ { reason = 1 }' "$project/Testing/Temporary/LastTest.log" >>"$STAGE_RESULTS"
  fi
  return "$status"
}

# The browser tests (Node.js's test runner, TAP): counts every test, and why any was skipped.
run_browser_tests() {
  local status=0
  ctest --preset web -R '^browser$' --output-on-failure -V || status=$?
  local kind
  for kind in pass fail skipped; do
    grep -Eo "# $kind [0-9]+\$" "$STAGE_LOG" | tail -n 1 | grep -Eo '[0-9]+$' || echo 0
  done | { read -r p; read -r f; read -r s; echo "counts $p $f $s"; } >>"$STAGE_RESULTS"
  sed -n 's/.*ok [0-9]* - \(.*\) # SKIP\(.*\)/why \1:\2/p' "$STAGE_LOG" >>"$STAGE_RESULTS"
  return "$status"
}

check_formatting() {
  find vga_graphics pc frontends mandelbrot examples tests bench fuzz \
    \( -name '*.cpp' -o -name '*.hpp' \) -print0 | xargs -0 clang-format --dry-run --Werror
}

# A fuzzer (the fuzz preset: clang's libFuzzer with ASan and UBSan) for a few seconds from the
# committed seeds and the inputs that once failed. What it finds is kept under build/fuzz/
# (crash-*, with the input); the corpus it grows stays in build/fuzz/corpus/ for the next run.
run_fuzzer() {
  local name=$1 seconds=$2 fuzzer=build/fuzz/fuzz/fuzz_$1
  if [[ ! -x $fuzzer ]]; then
    echo "skip fuzz_$name: not built (the compiler has no libFuzzer)" >>"$STAGE_RESULTS"
    return 0
  fi
  local corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  local inputs=("$corpus" "fuzz/corpus/$name")
  [[ -d fuzz/regressions/$name ]] && inputs+=("fuzz/regressions/$name")
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build/fuzz/ \
    "${inputs[@]}"; then
    echo "fuzz_$name: FAILED (the input is kept in build/fuzz/; add it to fuzz/regressions/$name)"
    return 1
  fi
  local runs coverage
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$STAGE_LOG")
  coverage=$(grep -o 'cov: [0-9]*' "$STAGE_LOG" | tail -n 1)
  echo "note $runs inputs, $coverage" >>"$STAGE_RESULTS"
}

# A benchmark once and briefly, so that none of them rots (its figures mean nothing here; the
# page docs/tests-and-benchmarks.md says how to measure).
run_benchmark() {
  "$@" --benchmark_min_time=0.001 --benchmark_format=console
}

# The tools the test command uses, from Debian's archive, and the browser tests' driver.
if [[ "$mode" == quick ]]; then
  scripts/install-deps.sh quick
else
  scripts/install-deps.sh test
fi

stage formatting check_formatting
if [[ "$mode" == quick ]]; then
  stage "build quick" build_preset quick
  stage "tests quick" --after "build quick" run_ctest --preset quick
  stages_summary
  exit
fi

stage "build fuzz" build_preset fuzz
for target in settings:10 keys:10 library:30; do
  stage "fuzz_${target%%:*}" --after "build fuzz" run_fuzzer "${target%%:*}" "${target##*:}"
done

stage "build release" build_preset release
stage clang-tidy --after "build release" scripts/run-clang-tidy.sh build/release

# release: everything; asan: everything under AddressSanitizer and UndefinedBehaviorSanitizer;
# tsan: the tests that use threads (the window, the explorer's pictures) under ThreadSanitizer.
stage "tests release" --after "build release" run_ctest --preset release
stage "build asan" build_preset asan
stage "tests asan" --after "build asan" run_ctest --preset asan
stage "build tsan" build_preset tsan --target window_test explorer_threads_test
stage "tests tsan" --after "build tsan" run_ctest --preset tsan

# The window's benchmark under a virtual display.
stage library_bench --after "build release" run_benchmark build/release/bench/library_bench
stage mandelbrot_bench --after "build release" run_benchmark build/release/bench/mandelbrot_bench
stage explorer_bench --after "build release" run_benchmark build/release/bench/explorer_bench
stage window_bench --after "build release" run_benchmark xvfb-run -a -s "-screen 0 1024x768x24" \
  build/release/bench/window_bench

# web: the Emscripten build, its tests under Node.js and in the browser (after release, whose
# viewer and examples make the screenshots the page's pictures must equal).
stage "build web" build_preset web
stage "tests web" --after "build web" run_ctest --preset web -E '^browser$'
stage "tests browser" --after "build web" --after "build release" run_browser_tests

# The package and its users (scripts/check-consumer.sh's checks, each a test of the release
# build).
stage "package and consumer" --after "build release" run_ctest --preset consumer

# Other hosts: aarch64 and s390x cross builds run under qemu-user, their pictures compared with
# the release build's viewer's.
stage "other hosts" --after "build release" scripts/check-cross.sh build/cross
stages_summary
