#!/usr/bin/env bash
# Builds the Mandelbrot viewer and runs it in a window. The VGA_* settings in the environment
# pass through (VGA_DISPLAY=headless runs it without a window).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset viewer >/dev/null
cmake --build --preset viewer --target mandelbrot
exec build/viewer/mandelbrot/mandelbrot
