#!/usr/bin/env bash
# Checks the project as a packager and a library user meet it:
#   1. a plain Release build, configured without the presets as a user would, shows no warning
#      with g++ (everything, tests included) nor with clang++ (the libraries and programs);
#   2. configuring without the console fonts fails at once, naming the Debian package;
#   3. cmake --install into a fresh prefix puts the headers, libraries, CMake package, pkg-config
#      file, programs and licence there;
#   4. the consumer program in tests/consumer builds three ways, against that install with
#      find_package, through add_subdirectory of this source tree (-DVGA_SOURCE, where neither
#      GoogleTest nor Google Benchmark may be looked for), and with g++ and pkg-config; each runs
#      headless with VGA_KEYS=Enter and its screenshot must show the yellow ring;
#   5. the same with shared libraries: each has the SONAME lib<name>.so.<major>.<minor>;
#   6. cpack -G DEB makes the development package; dpkg-deb shows its files and Depends.
# With VGA_CHECK_BUILD_TYPES=1 it also builds every CMAKE_BUILD_TYPE with g++ and clang++, and
# fails on any warning.
#   scripts/check-consumer.sh [work directory]   (default: build/consumer)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
work=${1:-build/consumer}
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=${VGA_JOBS:-4}

fail() { echo "check-consumer: $*" >&2; exit 1; }

# A plain build of build type $2 with compiler $3 and the options $4...; fails on any warning.
plain_build() {
  local dir=$1 type=$2 compiler=$3
  shift 3
  rm -rf "$dir"
  cmake -S "$source_dir" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_INSTALL_PREFIX="$work/prefix" "$@" \
    >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; fail "configure ($type, $compiler) failed"; }
  cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1 ||
    { cat "$dir.build.log"; fail "build ($type, $compiler) failed"; }
  if grep -qi "warning" "$dir.configure.log" "$dir.build.log"; then
    grep -i -A3 "warning" "$dir.configure.log" "$dir.build.log" | head -40
    fail "the $type build with $compiler warns"
  fi
  echo "   $type with $compiler: no warning"
}

# Runs a consumer program headless and checks its screenshot.
run_circle() {
  local program=$1 name=$2 shot="$work/$2.png"
  rm -f "$shot"
  VGA_DISPLAY=headless VGA_KEYS=Enter VGA_SCREENSHOT="$shot" "$program" ||
    fail "$name: the program ended with status $?"
  "$work/check_ring" "$shot" || fail "$name: the screenshot does not show the yellow ring"
}

# The packager's build has every default: tests and benchmarks included. The other builds leave
# them out to save time.
echo "== Packager build (Release, no presets)"
plain_build "$work/build" Release g++
without_tests=(-DVGA_BUILD_TESTS=OFF -DVGA_BUILD_BENCHMARKS=OFF)
if [[ "${VGA_CHECK_BUILD_TYPES:-0}" == 1 ]]; then
  for compiler in g++ clang++; do
    for type in Release Debug RelWithDebInfo MinSizeRel; do
      plain_build "$work/build-$type-$compiler" "$type" "$compiler" "${without_tests[@]}"
      rm -rf "$work/build-$type-$compiler"
    done
  done
else
  plain_build "$work/build-clang" Release clang++ "${without_tests[@]}"
  rm -rf "$work/build-clang"
fi

echo "== Configuring without the console fonts"
rm -rf "$work/no-fonts"
if cmake -S "$source_dir" -B "$work/no-fonts" -G Ninja -DVGA_CONSOLE_FONT_DIR="$work/no-fonts" \
  -DVGA_BUILD_TESTS=OFF -DVGA_BUILD_BENCHMARKS=OFF >"$work/no-fonts.log" 2>&1; then
  fail "configuring without the console fonts succeeded"
fi
grep -q "console-setup-linux" "$work/no-fonts.log" ||
  { cat "$work/no-fonts.log"; fail "configuring without the fonts does not name console-setup-linux"; }
rm -rf "$work/no-fonts"
echo "   fails at configure time, naming console-setup-linux"

echo "== Install"
rm -rf "$work/prefix"
cmake --install "$work/build" >/dev/null
for file in include/vga_graphics/vga_graphics.hpp include/vga_graphics/run.hpp \
  lib/libvga_graphics.a lib/libvga_graphics_machine.a lib/libvga_graphics_pc.a \
  lib/libvga_graphics_platform.a lib/cmake/vga_graphics/vga_graphicsConfig.cmake \
  lib/cmake/vga_graphics/vga_graphicsConfigVersion.cmake lib/pkgconfig/vga_graphics.pc \
  bin/mandelbrot bin/vga_demo bin/mandelbrot_explorer share/doc/vga_graphics/LICENSE; do
  [[ -e "$work/prefix/$file" ]] || fail "the install lacks $file"
done
# Only the public headers: neither the door nor the model.
headers=$(cd "$work/prefix/include" && find . -type f | sort | tr '\n' ' ')
[[ "$headers" == "./vga_graphics/run.hpp ./vga_graphics/vga_graphics.hpp " ]] ||
  fail "the installed headers are $headers"

g++ -std=c++20 -O1 -o "$work/check_ring" tests/consumer/check_ring.cpp \
  $(pkg-config --cflags --libs libpng)

echo "== Consumer: find_package"
rm -rf "$work/find_package"
cmake -S tests/consumer -B "$work/find_package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/find_package" >/dev/null
run_circle "$work/find_package/circle" find_package

echo "== Consumer: add_subdirectory"
rm -rf "$work/add_subdirectory"
cmake -S tests/consumer -B "$work/add_subdirectory" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  --no-warn-unused-cli -DVGA_SOURCE="$source_dir" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$work/add_subdirectory" -j "$jobs" --target circle >/dev/null
if cmake --build "$work/add_subdirectory" --target help | grep -q "mandelbrot_test"; then
  fail "add_subdirectory builds the project's tests"
fi
run_circle "$work/add_subdirectory/circle" add_subdirectory

echo "== Consumer: pkg-config"
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
g++ -std=c++20 tests/consumer/main.cpp $(pkg-config --cflags --libs vga_graphics) \
  -o "$work/circle-pkg-config"
run_circle "$work/circle-pkg-config" pkg-config

echo "== Shared libraries (BUILD_SHARED_LIBS=ON)"
rm -rf "$work/build-shared" "$work/prefix-shared"
cmake -S "$source_dir" -B "$work/build-shared" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX="$work/prefix-shared" \
  -DVGA_BUILD_TESTS=OFF -DVGA_BUILD_BENCHMARKS=OFF -DVGA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$work/build-shared" -j "$jobs" >/dev/null
cmake --install "$work/build-shared" >/dev/null
version=$(sed -n 's/^Version: //p' "$work/prefix-shared/lib/pkgconfig/vga_graphics.pc")
soversion=${version%.*}
for library in vga_graphics vga_graphics_machine vga_graphics_pc vga_graphics_platform; do
  soname=$(readelf -d "$work/prefix-shared/lib/lib$library.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
  [[ "$soname" == "lib$library.so.$soversion" ]] || fail "lib$library.so has the SONAME '$soname'"
done
rm -rf "$work/find_package-shared"
cmake -S tests/consumer -B "$work/find_package-shared" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix-shared" >/dev/null
cmake --build "$work/find_package-shared" >/dev/null
run_circle "$work/find_package-shared/circle" find_package-shared
echo "   SONAMEs lib*.so.$soversion"

echo "== Debian package"
(cd "$work/build" && cpack -G DEB >/dev/null)
deb=$(ls "$work"/build/vga-graphics-dev_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/include/vga_graphics/vga_graphics.hpp ./usr/include/vga_graphics/run.hpp \
  ./usr/lib/libvga_graphics.a ./usr/lib/libvga_graphics_machine.a \
  ./usr/lib/cmake/vga_graphics/vga_graphicsConfig.cmake ./usr/lib/pkgconfig/vga_graphics.pc \
  ./usr/bin/mandelbrot ./usr/bin/vga_demo ./usr/bin/mandelbrot_explorer \
  ./usr/share/doc/vga_graphics/LICENSE; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libpng-dev zlib1g-dev libgif-dev libsdl2-dev; do
  grep -Eq "(^|, )$package( |,|\$)" <<<"$depends" || fail "Depends ($depends) lacks $package"
done
echo "   $(basename "$deb"): Depends: $depends"
echo "check-consumer: all passed"
