#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over the product code (the library, the model,
# the desktop front ends, the program), using the compile commands of a configured build, less
# the GCC-only optimisation flags (link-time optimisation, tail duplication) clang does not take.
# The tests, fuzzers, benchmarks and examples get the naming check alone (CONTRIBUTING.md, Names).
# VGA_TEST_JOBS=N runs N clang-tidy processes at once instead of one per processor.
#   scripts/run-clang-tidy.sh [build directory, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
jobs=${VGA_TEST_JOBS:-$(nproc)}
[[ -f "$build/compile_commands.json" ]] || { echo "no $build/compile_commands.json: configure first" >&2; exit 1; }
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
python3 - "$build/compile_commands.json" "$commands/compile_commands.json" <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
gcc_only = re.compile(r"\s-(flto(=\S+)?|ffat-lto-objects|fno-fat-lto-objects|ftracer)(?=\s)")
for entry in entries:
    entry["command"] = gcc_only.sub("", entry["command"] + " ").rstrip()
json.dump(entries, open(sys.argv[2], "w"))
PY
find vga_graphics pc frontends mandelbrot -name '*.cpp' -not -path 'frontends/web/*' -print0 |
  xargs -0 -P "$jobs" -n 4 clang-tidy -p "$commands" --quiet
find tests fuzz bench examples -name '*.cpp' -not -path '*/web/*' -not -path 'tests/consumer/*' \
  -print0 |
  xargs -0 -P "$jobs" -n 4 clang-tidy -p "$commands" --quiet \
    --checks='-*,readability-identifier-naming' --header-filter='(tests|fuzz|bench|examples)/.*\.hpp$'
# The consumer programs are a project of their own, built against the installed headers: the same
# check, with those headers' roots.
clang-tidy --quiet --checks='-*,readability-identifier-naming' tests/consumer/*.cpp -- -std=c++20 \
  -Ivga_graphics/include -Ivga_graphics/platform/include -Ifrontends/include
