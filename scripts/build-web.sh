#!/usr/bin/env bash
# Builds the web page of the viewer and the examples into build/web/: index.html and the two
# files it loads (vga_programs.js, vga_programs.wasm), nothing else. The build tree is
# build/web-cmake/. Quiet, as the test command: one line, the build's output in
# build/logs/build-page.log (its lines that say why, when it fails).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
source scripts/lib/stages.sh
stages_begin build-web
build_page() {
  build_preset web --target vga_programs_page
  echo "note the page in build/web/" >>"$STAGE_RESULTS"
}
stage "build page" build_page
