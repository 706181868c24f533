#!/usr/bin/env bash
# Builds the Mandelbrot viewer and runs it in a window. The VGA_* settings in the environment
# pass through (VGA_DISPLAY=headless runs it without a window).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset release -DVGA_BUILD_TESTS=OFF -DVGA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset release --target mandelbrot
exec build/release/mandelbrot/mandelbrot
