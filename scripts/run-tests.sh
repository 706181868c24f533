#!/usr/bin/env bash
# Builds and runs every test twice: optimised, then with AddressSanitizer and
# Builds and runs every test twice: optimised, then with AddressSanitizer and
# UndefinedBehaviorSanitizer (and the window's under ThreadSanitizer). Also checks that every
# source file is clang-formatted and clean under clang-tidy, builds the web page and runs its
# tests under Node.js and in headless Chromium, and checks the packager's build, the install and
# the three ways to use the library from another project (scripts/check-consumer.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

echo "== Formatting"
find vga_graphics pc frontends mandelbrot examples tests bench \( -name '*.cpp' -o -name '*.hpp' \) \
  -print0 | xargs -0 clang-format --dry-run --Werror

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

echo "== Packaging and the library in another project"
scripts/check-consumer.sh build/consumer
