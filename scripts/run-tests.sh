#!/usr/bin/env bash
# Builds and runs every test twice: optimised, then with AddressSanitizer and
# UndefinedBehaviorSanitizer. Also checks that every source file is clang-formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

echo "== Formatting"
git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror

for preset in release asan; do
  echo "== Tests ($preset)"
  options=(-DVGA_BUILD_TESTS=ON)
  # The viewer's command shares the release build and turns the benchmarks off there.
  if [[ "$preset" == release ]]; then options+=(-DVGA_BUILD_BENCHMARKS=ON); fi
  cmake --preset "$preset" "${options[@]}" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
