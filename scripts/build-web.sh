#!/usr/bin/env bash
# Builds the viewer's web page into build/web/: index.html and the two files it loads
# (mandelbrot.js, mandelbrot.wasm), nothing else. The build tree is build/web-cmake/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
cmake --preset web >/dev/null
cmake --build --preset web --target mandelbrot_page
echo "The page is in build/web/ (scripts/run-web.sh serves it)"
