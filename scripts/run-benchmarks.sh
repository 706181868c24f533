#!/usr/bin/env bash
# Builds the release preset and measures: the library's drawing families and the renderer
# (Google Benchmark, medians of five repetitions), then whole headless runs of the viewer (start
# to exit, with and without a trace, and the start-up alone) and the peak memory of a run.
#   scripts/run-benchmarks.sh [core to pin the measurements to, default 1]
set -euo pipefail
cd "$(dirname "$0")/.."
core=${1:-1}
scripts/install-deps.sh test
cmake --preset release >/dev/null
cmake --build --preset release --target library_bench mandelbrot_bench mandelbrot

pinned=(taskset -c "$core")
for bench in library_bench mandelbrot_bench; do
  "${pinned[@]}" "build/release/bench/$bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^(Benchmark|-+$|BM_.*_median)'
done

viewer=build/release/mandelbrot/mandelbrot
trace=$(mktemp -d)
trap 'rm -rf "$trace"' EXIT
# The median wall time of 21 runs of "$@", in milliseconds.
median_ms() {
  local times=()
  for _ in $(seq 21); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 11p | awk '{printf "%.1f ms", $1 / 1000}'
}
echo
echo "Whole headless run (VGA_KEYS=Enter):       $(median_ms env VGA_DISPLAY=headless VGA_KEYS=Enter "${pinned[@]}" "$viewer")"
echo "The same with VGA_TRACE:                   $(median_ms env VGA_DISPLAY=headless VGA_KEYS=Enter VGA_TRACE="$trace/trace.txt" "${pinned[@]}" "$viewer")"
echo "Start-up and end alone (VGA_ADAPTER=ega):  $(median_ms env VGA_DISPLAY=headless VGA_ADAPTER=ega "${pinned[@]}" "$viewer")"
echo "An empty program (true), for the overhead: $(median_ms env VGA_DISPLAY=headless "${pinned[@]}" true)"
echo "Peak memory of the headless run:           $(env VGA_DISPLAY=headless VGA_KEYS=Enter /usr/bin/time -f '%M KB' "$viewer" 2>&1 >/dev/null | tail -n 1)"
