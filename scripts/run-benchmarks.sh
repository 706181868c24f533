#!/usr/bin/env bash
# Measures, and installs nothing. Builds the release preset's benchmarks and viewer (one line, the
# build's output in build/logs/build-benchmarks.log) and measures: the library's drawing families
# beside their pixel-buffer baselines, the trace's formatting and the renderer beside its
# baselines (Google Benchmark, medians of five repetitions), the explorer's pictures on one thread
# and on every processor, then whole headless runs of the viewer (start to exit, with and without
# a trace or a recording, and the start-up alone, timed by one pinned process that starts the
# viewer itself) and the peak memory of a run; last the ratios between them (scripts/figures.py
# bench), which are what carries from one machine to another, and those the docs quote compared
# with docs/figures.json (a ratio outside its spread is said, not a failure: another machine's
# may differ; a figure that moved for good changes in the docs and the file).
#   scripts/run-benchmarks.sh [core to pin the measurements to, default 1]
# What it needs is what scripts/install-deps.sh bench installs: when something is missing it
# says what in one line and stops. The figures are kept in build/benchmarks/: Google Benchmark's
# JSON output and runs.txt (a figure a line: key, value).
set -euo pipefail
cd "$(dirname "$0")/.."
core=${1:-1}
scripts/install-deps.sh --check bench
source scripts/lib/stages.sh
stages_begin run-benchmarks
stage "build benchmarks" build_preset release \
  --target library_bench mandelbrot_bench explorer_bench mandelbrot

results=build/benchmarks
mkdir -p "$results"
: >"$results/runs.txt"
pinned=(taskset -c "$core")
for bench in library_bench mandelbrot_bench; do
  "${pinned[@]}" "build/release/bench/$bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out="$results/$bench.json" \
    --benchmark_out_format=json 2>/dev/null |
    grep -E '^(Benchmark|-+$|BM_.*_median)' | tee -a "$stages_transcript"
done

# The explorer's pictures on one thread and on every processor: not pinned.
build/release/bench/explorer_bench --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$results/explorer_bench.json" \
  --benchmark_out_format=json 2>/dev/null |
  grep -E '^(Benchmark|-+$|BM_.*_median)' | tee -a "$stages_transcript"

viewer=build/release/mandelbrot/mandelbrot
outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT
# The median wall time of 21 runs of a program, in milliseconds: "median_ms VAR=value ... program".
# The timer is one Python process pinned to the core; it starts the program itself (posix_spawn,
# the settings as its environment), so the time is the program's own, from its start to its exit,
# with no date, env or taskset process in it. A run that fails stops the measuring.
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
    _, status = os.waitpid(pid, 0)
    times.append(time.perf_counter_ns() - start)
    if status != 0:
        sys.exit(f"run-benchmarks.sh: {args[0]} ended with status {os.waitstatus_to_exitcode(status)}")
print(f"{statistics.median(times) / 1e6:.1f}")
PY
}
# figure KEY UNIT LABEL COMMAND...: prints "LABEL VALUE UNIT", the value the command printed, and
# keeps "KEY VALUE" in runs.txt.
figure() {
  local key=$1 unit=$2 label=$3 value
  shift 3
  value=$("$@")
  say "$(printf '%-42s %s %s' "$label" "$value" "$unit")"
  echo "$key $value" >>"$results/runs.txt"
}
# The peak memory of one run of the viewer, in KB: "peak_kb VAR=value ...".
peak_kb() {
  local status kb
  read -r status kb < <(env "$@" /usr/bin/time -f '%x %M' "$viewer" 2>&1 >/dev/null | tail -n 1)
  if [[ $status != 0 ]]; then
    echo "run-benchmarks.sh: $viewer ended with status $status" >&2
    return 1
  fi
  echo "$kb"
}
run=(VGA_DISPLAY=headless VGA_KEYS=Enter)
say ""
figure run.plain ms "Whole headless run (VGA_KEYS=Enter):" median_ms "${run[@]}" "$viewer"
figure run.traced ms "The same with VGA_TRACE:" \
  median_ms "${run[@]}" VGA_TRACE="$outputs/trace.txt" "$viewer"
figure run.traced_null ms "The same with VGA_TRACE=/dev/null:" \
  median_ms "${run[@]}" VGA_TRACE=/dev/null "$viewer"
figure run.recorded ms "The same with VGA_RECORD:" \
  median_ms "${run[@]}" VGA_RECORD="$outputs/viewer.gif" "$viewer"
figure run.startup ms "Start-up and end alone (VGA_ADAPTER=ega):" \
  median_ms VGA_DISPLAY=headless VGA_ADAPTER=ega "$viewer"
figure run.true ms "An empty program (/bin/true), for scale:" median_ms /bin/true
figure memory.plain KB "Peak memory of the headless run:" peak_kb "${run[@]}"
figure memory.recorded KB "The same with VGA_RECORD:" \
  peak_kb "${run[@]}" VGA_RECORD="$outputs/viewer.gif"
say ""
scripts/figures.py --benchmarks "$results" bench | tee -a "$stages_transcript"
say ""
scripts/figures.py --benchmarks "$results" --check bench. | tee -a "$stages_transcript" || true
