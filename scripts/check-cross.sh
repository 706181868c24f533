#!/usr/bin/env bash
# The exactness of the picture on other hosts: the library, the model, the renderer and the
# viewer cross-compiled with Debian's cross compilers for aarch64 (no x87, fused multiply-add in
# the instruction set) and s390x (big-endian), with the project's own flags, and run under
# qemu-user: the renderer's exactness tests (single and double precision), the explorer's
# double-precision pictures against a plain loop, the model's tests, and the viewer's headless
# run, whose screenshot and trace must be byte-identical to the x86-64 build's.
#   scripts/check-cross.sh [work directory, default build/cross]
# The target's -dev packages (libpng, zlib, giflib) come from a private sysroot per architecture
# in build/sysroots/, which scripts/install-deps.sh test fetches with apt-get download, so that
# nothing is installed beside the host's packages and this check needs no network; GoogleTest is
# built for each from Debian's source package. What it needs on the host comes with
# scripts/install-deps.sh test too.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
work=${1:-build/cross}
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The renderer's exactness tests and the model's tests.
tests=(mandelbrot_arithmetic_test mandelbrot_paths_test mandelbrot_double_test mandelbrot_test
       explorer_view_test vga_registers_test vga_memory_test vga_dac_test vga_render_test video_bios_test
       keyboard_bios_test font_test trace_test)
viewer_run=(env -i VGA_DISPLAY=headless VGA_KEYS=Enter)

# Runs a build step with its output in $log, shown only when the step fails (the static links
# warn about glibc's name lookup in GoogleTest, which the tests never use).
quietly() {
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "FAILED: $*"
    exit 1
  fi
}

# The x86-64 reference: the release preset's viewer, built up to date.
[[ -f build/release/build.ninja ]] || cmake --preset release >/dev/null
cmake --build --preset release --target mandelbrot >/dev/null
native=build/release/mandelbrot/mandelbrot
"${viewer_run[@]}" VGA_SCREENSHOT="$work/x86_64.png" VGA_TRACE="$work/x86_64.trace" "$native"


for target in aarch64:arm64 s390x:s390x; do
  processor=${target%%:*} architecture=${target##*:}
  triple=$processor-linux-gnu
  dir=$work/$processor
  log=$dir/build.log
  sysroot=$source_dir/build/sysroots/$architecture
  mkdir -p "$dir"
  echo "== $processor: cross build"
  SECONDS=0
  [[ -f $sysroot/.complete ]] ||
    { echo "FAILED: no $architecture sysroot in $sysroot: run scripts/install-deps.sh test"; exit 1; }
  toolchain=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/cross/toolchain.cmake"
             -DVGA_CROSS_TRIPLE="$triple" -DVGA_CROSS_PROCESSOR="$processor"
             -DVGA_CROSS_SYSROOT="$sysroot")

  # GoogleTest for the target, from Debian's googletest source package.
  if [[ ! -f $dir/googletest/lib/cmake/GTest/GTestConfig.cmake ]]; then
    quietly cmake -S /usr/src/googletest -B "$dir/googletest-build" "${toolchain[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$dir/googletest"
    quietly cmake --build "$dir/googletest-build"
    quietly cmake --install "$dir/googletest-build"
  fi

  # The project's own flags and warnings as errors, optimised as the release preset (less its
  # debug information); no link-time optimisation, no window, only the targets the checks run
  # (the examples configured for the explorer's test).
  quietly cmake -S . -B "$dir/build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DVGA_WERROR=ON -DVGA_LTO=OFF -DVGA_WINDOW=OFF -DVGA_BUILD_EXAMPLES=ON \
    -DVGA_BUILD_BENCHMARKS=OFF -DVGA_BUILD_TESTS=ON -DVGA_INSTALL=OFF \
    -DGTest_DIR="$dir/googletest/lib/cmake/GTest"
  quietly cmake --build "$dir/build" --target mandelbrot "${tests[@]}"
  echo "$processor: built in $SECONDS s"
  SECONDS=0

  echo "== $processor: tests under qemu-$processor"
  for test in "${tests[@]}"; do
    executable=$(find "$dir/build/tests" -name "$test" -type f -executable | head -n 1)
    # The explorer's 200 random deep windows take minutes under qemu; its 12 windows run here.
    if ! "qemu-$processor" "$executable" --gtest_brief=1 --gtest_filter=-*On200Windows \
        >"$dir/$test.log" 2>&1; then
      cat "$dir/$test.log"
      echo "$processor: $test FAILED"
      exit 1
    fi
    echo "$processor: $test: $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$dir/$test.log"), passed"
  done
  echo "$processor: tests ran in $SECONDS s"

  echo "== $processor: the viewer's headless run"
  "${viewer_run[@]}" VGA_SCREENSHOT="$dir/mandelbrot.png" VGA_TRACE="$dir/mandelbrot.trace" \
    "qemu-$processor" "$dir/build/mandelbrot/mandelbrot"
  cmp "$work/x86_64.png" "$dir/mandelbrot.png"
  cmp "$work/x86_64.trace" "$dir/mandelbrot.trace"
  echo "$processor: screenshot and trace byte-identical to x86-64's"
done
