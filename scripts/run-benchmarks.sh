#!/usr/bin/env bash
# Builds the release preset and measures: the library's drawing families beside their
# pixel-buffer baselines, the trace's formatting and the renderer beside its baselines (Google
# Benchmark, medians of five repetitions), the explorer's pictures on one thread and on every
# processor, then whole headless runs of the viewer (start to exit,
# with and without a trace, and the start-up alone, timed by one pinned process that starts the
# viewer itself) and the peak memory of a run.
#   scripts/run-benchmarks.sh [core to pin the measurements to, default 1]
set -euo pipefail
cd "$(dirname "$0")/.."
core=${1:-1}
scripts/install-deps.sh test
cmake --preset release >/dev/null
cmake --build --preset release --target library_bench mandelbrot_bench explorer_bench mandelbrot

pinned=(taskset -c "$core")
for bench in library_bench mandelbrot_bench; do
  "${pinned[@]}" "build/release/bench/$bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^(Benchmark|-+$|BM_.*_median)'
done

# The explorer's pictures on one thread and on every processor: not pinned.
build/release/bench/explorer_bench --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^(Benchmark|-+$|BM_.*_median)'

viewer=build/release/mandelbrot/mandelbrot
trace=$(mktemp -d)
trap 'rm -rf "$trace"' EXIT
# The median wall time of 21 runs of a program, in milliseconds: "median_ms VAR=value ... program".
# The timer is one Python process pinned to the core; it starts the program itself (posix_spawn,
# the settings as its environment), so the time is the program's own, from its start to its exit,
# with no date, env or taskset process in it.
median_ms() {
  python3 - "$core" "$@" <<'PY'
import os, statistics, sys, time
core, args = int(sys.argv[1]), sys.argv[2:]
env = dict(os.environ)
while "=" in args[0]:
    name, value = args.pop(0).split("=", 1)
    env[name] = value
os.sched_setaffinity(0, {core})
null = os.open(os.devnull, os.O_RDWR)
times = []
for _ in range(21):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(args[0], args, env,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    os.waitpid(pid, 0)
    times.append(time.perf_counter_ns() - start)
print(f"{statistics.median(times) / 1e6:.1f} ms")
PY
}
echo
echo "Whole headless run (VGA_KEYS=Enter):       $(median_ms VGA_DISPLAY=headless VGA_KEYS=Enter "$viewer")"
echo "The same with VGA_TRACE:                   $(median_ms VGA_DISPLAY=headless VGA_KEYS=Enter VGA_TRACE="$trace/trace.txt" "$viewer")"
echo "The same with VGA_TRACE=/dev/null:         $(median_ms VGA_DISPLAY=headless VGA_KEYS=Enter VGA_TRACE=/dev/null "$viewer")"
echo "Start-up and end alone (VGA_ADAPTER=ega):  $(median_ms VGA_DISPLAY=headless VGA_ADAPTER=ega "$viewer")"
echo "An empty program (/bin/true), for scale:   $(median_ms /bin/true)"
echo "Peak memory of the headless run:           $(env VGA_DISPLAY=headless VGA_KEYS=Enter /usr/bin/time -f '%M KB' "$viewer" 2>&1 >/dev/null | tail -n 1)"
