#!/usr/bin/env bash
# Builds and runs every test twice: optimised, then with AddressSanitizer and
# UndefinedBehaviorSanitizer. Also checks that every source file is clang-formatted, and builds
# the web page and runs its tests, under Node.js and in headless Chromium, where the picture is
# compared with the optimised build's screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

echo "== Formatting"
git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror

# release: everything; asan: everything under AddressSanitizer and UndefinedBehaviorSanitizer;
# tsan: the tests that use threads (the window) under ThreadSanitizer.
for preset in release asan tsan; do
  echo "== Tests ($preset)"
  cmake --preset "$preset" >/dev/null
  if [[ "$preset" == tsan ]]; then
    cmake --build --preset "$preset" --target window_test
  else
    cmake --build --preset "$preset"
  fi
  ctest --preset "$preset"
done

# web: the Emscripten build, its tests under Node.js and in the browser (after release, whose
# viewer makes the screenshot the page's picture must equal).
echo "== Tests (web)"
cmake --preset web >/dev/null
cmake --build --preset web
ctest --preset web
