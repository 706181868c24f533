#!/usr/bin/env bash
# Builds the web page of the viewer and the examples into build/web/: index.html and the two
# files it loads (vga_programs.js, vga_programs.wasm), nothing else. The build tree is
# build/web-cmake/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
cmake --preset web >/dev/null
cmake --build --preset web --target vga_programs_page
echo "The page is in build/web/ (scripts/run-web.sh serves it)"
