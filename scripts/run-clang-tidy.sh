#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over the product code (the library, the model,
# the front ends, the program), using the compile commands of a configured build.
#   scripts/run-clang-tidy.sh [build directory, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
[[ -f "$build/compile_commands.json" ]] || { echo "no $build/compile_commands.json: configure first" >&2; exit 1; }
find vga_graphics pc frontends mandelbrot -name '*.cpp' -print0 |
  xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet
