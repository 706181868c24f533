#!/usr/bin/env bash
# Builds the Mandelbrot viewer (or an example) and runs it in a window, in the directory the
# command was run from, so that F12 screenshots land there. The VGA_* settings in the environment
# pass through (VGA_DISPLAY=headless runs it without a window).
#   scripts/run-viewer.sh                       the viewer
#   scripts/run-viewer.sh vga_demo              the tour of the library
#   scripts/run-viewer.sh mandelbrot_explorer   the explorer
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-mandelbrot}
case "$program" in
  mandelbrot) path=mandelbrot/mandelbrot ;;
  vga_demo | mandelbrot_explorer) path=examples/$program ;;
  *)
    echo "run-viewer.sh: $program is not a program; it takes mandelbrot, vga_demo or" \
      "mandelbrot_explorer" >&2
    exit 2
    ;;
esac
# The build's output goes to build/logs/viewer.log; its last lines are shown if it fails.
(
  cd "$source_dir"
  scripts/install-deps.sh build
  log=build/logs/viewer.log
  mkdir -p build/logs
  start=$SECONDS
  if ! { cmake --preset viewer && cmake --build --preset viewer --target "$program"; } \
    >"$log" 2>&1; then
    tail -n 15 "$log" >&2
    echo "run-viewer.sh: building $program failed (log: $source_dir/$log)" >&2
    exit 1
  fi
  echo "run-viewer.sh: built $program in $((SECONDS - start)) s (build/viewer/$path)"
)
exec "$source_dir/build/viewer/$path"
