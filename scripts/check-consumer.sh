#!/usr/bin/env bash
# Checks the project as a packager and a library user meet it:
#   1. a plain Release build, configured without the presets as a user would, shows no warning
#      with g++ (everything, tests included) nor with clang++ (the libraries and programs);
#   2. configuring without the console fonts fails at once, naming the Debian package;
#   3. cmake --install into a fresh prefix puts the headers, libraries, CMake package, pkg-config
#      file, programs and licence there, and lists in install_manifest.txt only what it put there;
#      the package asks for no SDL2 (the window module links it, loaded at run time) and exports
#      none of the build's own option targets;
#   4. the consumer program in tests/consumer builds three ways, against that install with
#      find_package, through add_subdirectory of this source tree (-DVGA_SOURCE, where neither
#      GoogleTest nor Google Benchmark may be looked for), and with g++ and pkg-config; each runs
#      headless with VGA_KEYS=Enter and its screenshot must show the yellow ring;
#   5. the same with shared libraries: each has the SONAME lib<name>.so.<major>.<minor>;
#   6. as root, in a mount namespace of its own (unshare -m) that hides SDL2's development files
#      (headers, CMake package, pkg-config file), the find_package and pkg-config consumers build
#      and run the same, and link no SDL2; without root it says so and skips;
#   7. cpack -G DEB, from a build directory of its own, makes the development package; dpkg-deb
#      shows its files and Depends (no libsdl2-dev; libsdl2-2.0-0 for the window module);
#   8. the install's manifest removes everything the install put in the prefix.
# Run by scripts/run-tests.sh, it counts each numbered check there ($STAGE_RESULTS).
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
# One check passed, or skipped and why: counted by scripts/run-tests.sh, which sets STAGE_RESULTS.
passed() { [[ -z "${STAGE_RESULTS:-}" ]] || echo pass >>"$STAGE_RESULTS"; }
skipped() {
  echo "   skipped: $*"
  [[ -z "${STAGE_RESULTS:-}" ]] || echo "skip $*" >>"$STAGE_RESULTS"
}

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
  ! readelf -d "$program" | grep -n "NEEDED.*SDL" || fail "$name links SDL2"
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
passed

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
passed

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
# The manifest: what the install put there, and nothing else (the uninstall below uses it).
cp "$work/build/install_manifest.txt" "$work/install_manifest.txt"
outside=$(grep -v "^$work/prefix/" "$work/install_manifest.txt" || true)
[[ -z "$outside" ]] || fail "install_manifest.txt lists paths outside the prefix: $outside"
[[ $(grep -c "" "$work/install_manifest.txt") -eq $(find "$work/prefix" -not -type d | wc -l) ]] ||
  fail "install_manifest.txt does not list every installed file"
# The package asks only for what the libraries link: SDL2 is the window module's, loaded at run
# time; the build's option targets stay in the build.
package_dir=$work/prefix/lib/cmake/vga_graphics
! grep -nE '^[^#]*SDL2' "$package_dir/vga_graphicsConfig.cmake" || fail "the CMake package asks for SDL2"
! grep -nE "^Requires.*sdl2" "$work/prefix/lib/pkgconfig/vga_graphics.pc" ||
  fail "vga_graphics.pc requires sdl2"
! grep -nE "vga_project_options|vga_conversion_warnings" "$package_dir"/*.cmake ||
  fail "the CMake package exports the build's option targets"
echo "   the public headers, the manifest; no SDL2, no option targets in the package"
passed

g++ -std=c++20 -O1 -o "$work/check_ring" tests/consumer/check_ring.cpp \
  $(pkg-config --cflags --libs libpng)

echo "== Consumer: find_package"
rm -rf "$work/find_package"
cmake -S tests/consumer -B "$work/find_package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/find_package" >/dev/null
run_circle "$work/find_package/circle" find_package
passed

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
passed

echo "== Consumer: pkg-config"
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
g++ -std=c++20 tests/consumer/main.cpp $(pkg-config --cflags --libs vga_graphics) \
  -o "$work/circle-pkg-config"
run_circle "$work/circle-pkg-config" pkg-config
# Optimised, as bench/consumer/families.cpp is built: everything the libraries call (zlib's crc32
# among it) must come from the flags pkg-config gives.
g++ -std=c++20 -O2 bench/consumer/families.cpp $(pkg-config --cflags --libs vga_graphics) \
  -o "$work/families-pkg-config"
passed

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
passed

# The consumers on a system without SDL2's development files: a mount namespace of the check's
# own hides them (empty directories over SDL2's include and CMake directories, a copy of the
# pkg-config directory without sdl2.pc), and nothing outside it sees a change.
echo "== Consumers without SDL2's development files"
if [[ $(id -u) -ne 0 ]] || ! unshare -m true 2>/dev/null; then
  skipped "consumers without SDL2's development files: hiding them needs root and unshare -m"
else
  rm -rf "$work/no-sdl2"
  mkdir -p "$work/no-sdl2/empty"
  sdl2_pc=$(pkg-config --path sdl2)
  sdl2_cmake=$(dirname "$(dpkg -L libsdl2-dev | grep -m 1 '/cmake/SDL2/.*\.cmake$')")
  sdl2_include=$(pkg-config --variable=includedir sdl2)/SDL2
  cp -a "$(dirname "$sdl2_pc")" "$work/no-sdl2/pkgconfig"
  rm "$work/no-sdl2/pkgconfig/$(basename "$sdl2_pc")"
  unshare -m bash -euo pipefail -c '
    work=$1 sdl2_pc=$2 sdl2_cmake=$3 sdl2_include=$4 prefix=$5
    mount --bind "$work/no-sdl2/empty" "$sdl2_include"
    mount --bind "$work/no-sdl2/empty" "$sdl2_cmake"
    mount --bind "$work/no-sdl2/pkgconfig" "$(dirname "$sdl2_pc")"
    # Hidden indeed: else this check would pass without showing anything.
    ! pkg-config --exists sdl2 && [[ ! -e "$sdl2_include/SDL.h" ]] &&
      [[ -z "$(ls -A "$sdl2_cmake")" ]] || { echo "SDL2 is still visible" >&2; exit 1; }
    cmake -S tests/consumer -B "$work/no-sdl2/find_package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/no-sdl2/find_package" >/dev/null
    PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs vga_graphics \
      >"$work/no-sdl2/flags"
    g++ -std=c++20 tests/consumer/main.cpp $(cat "$work/no-sdl2/flags") \
      -o "$work/no-sdl2/circle-pkg-config"
  ' hide-sdl2 "$work" "$sdl2_pc" "$sdl2_cmake" "$sdl2_include" "$work/prefix" ||
    fail "a consumer without SDL2's development files does not build"
  run_circle "$work/no-sdl2/find_package/circle" find_package-no-sdl2
  run_circle "$work/no-sdl2/circle-pkg-config" pkg-config-no-sdl2
  echo "   find_package and pkg-config: configured, built and ran; no SDL2 linked"
  passed
fi

# From a build directory of its own: cpack installs into its staging directory through the build
# directory's install script, which rewrites that directory's install_manifest.txt.
echo "== Debian package"
rm -rf "$work/package"
cmake -S "$source_dir" -B "$work/package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "${without_tests[@]}" >/dev/null
cmake --build "$work/package" -j "$jobs" >/dev/null
(cd "$work/package" && cpack -G DEB >/dev/null)
deb=$(ls "$work"/package/vga-graphics-dev_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/include/vga_graphics/vga_graphics.hpp ./usr/include/vga_graphics/run.hpp \
  ./usr/lib/libvga_graphics.a ./usr/lib/libvga_graphics_machine.a \
  ./usr/lib/cmake/vga_graphics/vga_graphicsConfig.cmake ./usr/lib/pkgconfig/vga_graphics.pc \
  ./usr/bin/mandelbrot ./usr/bin/vga_demo ./usr/bin/mandelbrot_explorer \
  ./usr/share/doc/vga_graphics/LICENSE; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
has() { grep -Eq "(^|, )$1( |,|\$)" <<<"$depends"; }
for package in libpng-dev zlib1g-dev libgif-dev libsdl2-2.0-0; do
  has "$package" || fail "Depends ($depends) lacks $package"
done
! has libsdl2-dev || fail "Depends ($depends) asks for libsdl2-dev, which nothing links"
echo "   $(basename "$deb"): Depends: $depends"
passed

echo "== Uninstall"
xargs rm -f <"$work/install_manifest.txt"
left=$(find "$work/prefix" -not -type d)
[[ -z "$left" ]] || fail "after removing what install_manifest.txt lists, the prefix holds $left"
echo "   xargs rm < install_manifest.txt leaves no file in the prefix"
passed
echo "check-consumer: all passed"
