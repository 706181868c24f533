#!/usr/bin/env bash
# Builds and runs every test twice: optimised, then with AddressSanitizer and
# UndefinedBehaviorSanitizer. Also checks that every source file is clang-formatted.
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
