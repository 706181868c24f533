#!/usr/bin/env bash
# Checks the project as a packager and a library user meet it, one named check at a time:
#   plain_build_gcc    a plain Release build, configured without the presets as a user would,
#                      shows no warning with g++ (everything, tests included)
#   plain_build_clang  nor with clang++ (the libraries and programs)
#   no_console_fonts   configuring without the console fonts fails at once, naming the Debian
#                      package
#   install            cmake --install (of plain_build_gcc's build) into a fresh prefix puts the
#                      headers (the door's among them, which includes only the standard
#                      library), libraries, CMake package, pkg-config file, programs, licence and
#                      docs there, and lists in install_manifest.txt only what it put there; the
#                      package asks for no SDL2 (the window module links it, loaded at run time)
#                      and exports none of the build's own option targets
#   find_package       the consumer programs (tests/consumer) built against that install with
#   pkg_config         find_package, with the flags pkg-config gives (and bench/consumer/
#   add_subdirectory   families.cpp with g++ and them), and through add_subdirectory of this
#                      source tree (where neither GoogleTest nor Google Benchmark may be looked
#                      for); each program runs headless and its checker accepts what it made
#   shared_libraries   the same with shared libraries (find_package and pkg-config): each has
#                      the SONAME lib<name>.so.<major>.<minor>
#   without_sdl2       in a mount namespace of its own (unshare -m, or unshare -Urm in a user
#                      namespace) that hides SDL2's development files (headers, CMake package,
#                      pkg-config file), the find_package and pkg-config consumers build and run
#                      the same, and link no SDL2; where neither can mount, it says why and is
#                      skipped (status 77)
#   debian_package     cpack -G DEB, from a build directory of its own, makes the development
#                      package; dpkg-deb shows its files and Depends (no libsdl2-dev;
#                      libsdl2-2.0-0 for the window module)
#   uninstall          the install's manifest removes everything the install put in the prefix
# Each is a CTest test of the release preset's build (consumer.<check>, label consumer, run by
# ctest --preset consumer), in build/release/consumer. With no check named, all run in order.
# With VGA_CHECK_BUILD_TYPES=1 the plain builds cover every CMAKE_BUILD_TYPE with their compiler
# and fail on any warning.
#   scripts/check-consumer.sh [--work DIRECTORY] [CHECK...]   (default: build/consumer, all)
#   scripts/check-consumer.sh --list                          the checks' names, in order
set -euo pipefail
cd "$(dirname "$0")/.."
ALL=(plain_build_gcc plain_build_clang no_console_fonts install find_package pkg_config
  add_subdirectory shared_libraries without_sdl2 debian_package uninstall)
if [[ "${1:-}" == --list ]]; then  # for tests/CMakeLists.txt, which makes each a test
  echo "${ALL[*]}"
  exit 0
fi
source_dir=$PWD
work=build/consumer
if [[ "${1:-}" == --work ]]; then
  work=$2
  shift 2
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=${VGA_JOBS:-4}
prefix=$work/prefix

fail() { echo "check-consumer: $*" >&2; exit 1; }
# Ends a check as skipped, saying why (in the form scripts/run-tests.sh reads the reasons in).
skip() {
  echo "$check: Skipped"
  echo "$*"
  exit 77
}

# A plain build of build type $2 with compiler $3 and the options $4...; fails on any warning.
plain_build() {
  local dir=$1 type=$2 compiler=$3
  shift 3
  rm -rf "$dir"
  cmake -S "$source_dir" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" \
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

# The other build types with `compiler`, when VGA_CHECK_BUILD_TYPES=1.
other_build_types() {
  local compiler=$1 type
  [[ "${VGA_CHECK_BUILD_TYPES:-0}" == 1 ]] || return 0
  for type in Debug RelWithDebInfo MinSizeRel; do
    plain_build "$work/build-$type-$compiler" "$type" "$compiler" "${without_tests[@]}"
    rm -rf "$work/build-$type-$compiler"
  done
}
without_tests=(-DVGA_BUILD_TESTS=OFF -DVGA_BUILD_BENCHMARKS=OFF)

# The consumer programs built into $1 with the options $2... and run by their tests.
consumers() {
  local dir=$1
  shift
  rm -rf "$dir"
  cmake -S tests/consumer -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$dir.log" 2>&1 ||
    { cat "$dir.log"; fail "configuring the consumers ($*) failed"; }
  cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1 ||
    { cat "$dir.log"; fail "building the consumers ($*) failed"; }
  (cd "$dir" && ctest --output-on-failure) || fail "a consumer program ($*) failed"
}

needs_install() {
  [[ -f "$prefix/lib/pkgconfig/vga_graphics.pc" ]] || fail "no install in $prefix: run install first"
}

# The packager's build has every default: tests and benchmarks included. The other builds leave
# them out to save time.
check_plain_build_gcc() {
  plain_build "$work/build" Release g++
  other_build_types g++
}

check_plain_build_clang() {
  plain_build "$work/build-clang" Release clang++ "${without_tests[@]}"
  rm -rf "$work/build-clang"
  other_build_types clang++
}

check_no_console_fonts() {
  rm -rf "$work/no-fonts"
  if cmake -S "$source_dir" -B "$work/no-fonts" -G Ninja -DVGA_CONSOLE_FONT_DIR="$work/no-fonts" \
    "${without_tests[@]}" >"$work/no-fonts.log" 2>&1; then
    fail "configuring without the console fonts succeeded"
  fi
  grep -q "console-setup-linux" "$work/no-fonts.log" ||
    { cat "$work/no-fonts.log"; fail "configuring without the fonts does not name console-setup-linux"; }
  rm -rf "$work/no-fonts"
  echo "   fails at configure time, naming console-setup-linux"
}

check_install() {
  [[ -f "$work/build/build.ninja" ]] || fail "no build in $work/build: run plain_build_gcc first"
  rm -rf "$prefix"
  cmake --install "$work/build" >/dev/null
  local file
  for file in include/vga_graphics/vga_graphics.hpp include/vga_graphics/run.hpp \
    include/vga_graphics/platform.hpp lib/libvga_graphics.a lib/libvga_graphics_machine.a lib/libvga_graphics_pc.a \
    lib/libvga_graphics_platform.a lib/cmake/vga_graphics/vga_graphicsConfig.cmake \
    lib/cmake/vga_graphics/vga_graphicsConfigVersion.cmake lib/pkgconfig/vga_graphics.pc \
    bin/mandelbrot bin/vga_demo bin/mandelbrot_explorer share/doc/vga_graphics/LICENSE \
    share/doc/vga_graphics/docs/the-door.md; do
    [[ -e "$prefix/$file" ]] || fail "the install lacks $file"
  done
  # The README and its pages, each link leading to a page or picture installed beside it.
  local links
  links=$("$source_dir/scripts/check-doc-links.py" --pages "$prefix/share/doc/vga_graphics") ||
    fail "the installed documentation's links lead nowhere: $links"
  # Only the public headers: the library's, the entry point's and the door's; nothing of the
  # model.
  local headers
  headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
  [[ "$headers" == "./vga_graphics/platform.hpp ./vga_graphics/run.hpp ./vga_graphics/vga_graphics.hpp " ]] ||
    fail "the installed headers are $headers"
  # The door's header stands alone: included as a program includes it, it compiles by itself
  # and opens no other header of the install (g++ -H names every header it opens, one a line,
  # its depth in dots).
  local opened door=$prefix/include/vga_graphics/platform.hpp
  opened=$(g++ -std=c++20 -fsyntax-only -H -I"$prefix/include" -x c++ - 2>&1 \
    <<<'#include <vga_graphics/platform.hpp>') ||
    { echo "$opened"; fail "the installed vga_graphics/platform.hpp does not compile by itself"; }
  grep -qxF ". $door" <<<"$opened" || { echo "$opened"; fail "g++ -H did not name $door"; }
  ! grep -E '^\.+ ' <<<"$opened" | grep -F "$prefix/" | grep -vxF ". $door" ||
    fail "the installed vga_graphics/platform.hpp includes the above"
  # The manifest: what the install put there, and nothing else (uninstall uses it).
  cp "$work/build/install_manifest.txt" "$work/install_manifest.txt"
  local outside
  outside=$(grep -v "^$prefix/" "$work/install_manifest.txt" || true)
  [[ -z "$outside" ]] || fail "install_manifest.txt lists paths outside the prefix: $outside"
  [[ $(grep -c "" "$work/install_manifest.txt") -eq $(find "$prefix" -not -type d | wc -l) ]] ||
    fail "install_manifest.txt does not list every installed file"
  # The package asks only for what the libraries link: SDL2 is the window module's, loaded at run
  # time; the build's option targets stay in the build.
  local package_dir=$prefix/lib/cmake/vga_graphics
  ! grep -nE '^[^#]*SDL2' "$package_dir/vga_graphicsConfig.cmake" || fail "the CMake package asks for SDL2"
  ! grep -nE "^Requires.*sdl2" "$prefix/lib/pkgconfig/vga_graphics.pc" ||
    fail "vga_graphics.pc requires sdl2"
  ! grep -nE "vga_project_options|vga_conversion_warnings" "$package_dir"/*.cmake ||
    fail "the CMake package exports the build's option targets"
  echo "   the public headers, the manifest; no SDL2, no option targets in the package"
}

check_find_package() {
  needs_install
  consumers "$work/find_package" -DCMAKE_PREFIX_PATH="$prefix"
}

check_pkg_config() {
  needs_install
  consumers "$work/pkg_config" -DCMAKE_PREFIX_PATH="$prefix" -DVGA_PKG_CONFIG=ON
  # Optimised, as bench/consumer/families.cpp is built, with the flags as a user types them:
  # everything the libraries call (zlib's crc32 among it) must come from what pkg-config gives.
  g++ -std=c++20 -O2 bench/consumer/families.cpp \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs vga_graphics) \
    -o "$work/families-pkg-config"
}

check_add_subdirectory() {
  consumers "$work/add_subdirectory" --no-warn-unused-cli -DVGA_SOURCE="$source_dir" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
}

check_shared_libraries() {
  rm -rf "$work/build-shared" "$work/prefix-shared"
  cmake -S "$source_dir" -B "$work/build-shared" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX="$work/prefix-shared" \
    "${without_tests[@]}" -DVGA_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$work/build-shared" -j "$jobs" >/dev/null
  cmake --install "$work/build-shared" >/dev/null
  local version soversion library soname
  version=$(sed -n 's/^Version: //p' "$work/prefix-shared/lib/pkgconfig/vga_graphics.pc")
  soversion=${version%.*}
  for library in vga_graphics vga_graphics_machine vga_graphics_pc vga_graphics_platform; do
    soname=$(readelf -d "$work/prefix-shared/lib/lib$library.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
    [[ "$soname" == "lib$library.so.$soversion" ]] || fail "lib$library.so has the SONAME '$soname'"
  done
  consumers "$work/find_package-shared" -DCMAKE_PREFIX_PATH="$work/prefix-shared"
  # pkg-config gives -L and -l flags, no run path: the build tree's programs are given one.
  consumers "$work/pkg_config-shared" -DCMAKE_PREFIX_PATH="$work/prefix-shared" -DVGA_PKG_CONFIG=ON \
    -DCMAKE_BUILD_RPATH="$work/prefix-shared/lib"
  echo "   SONAMEs lib*.so.$soversion"
}

# The consumers on a system without SDL2's development files: a mount namespace of the check's
# own hides them (empty directories over SDL2's include and CMake directories, a copy of the
# pkg-config directory without sdl2.pc), and nothing outside it sees a change.
check_without_sdl2() {
  rm -rf "$work/no-sdl2"
  mkdir -p "$work/no-sdl2/empty"
  # Tried: root in a chroot or without CAP_SYS_ADMIN cannot, a user with a user namespace can.
  local namespace=() words said why=""
  for words in "unshare -m" "unshare -Urm"; do
    if said=$($words mount --bind "$work/no-sdl2/empty" "$work/no-sdl2/empty" 2>&1); then
      read -r -a namespace <<<"$words"
      break
    fi
    why+="${why:+; }$words: ${said#unshare: }"
  done
  ((${#namespace[@]} > 0)) || skip "hiding SDL2's development files needs mounts of its own: $why"
  needs_install
  local sdl2_pc sdl2_cmake sdl2_include
  sdl2_pc=$(pkg-config --path sdl2)
  sdl2_cmake=$(dirname "$(dpkg -L libsdl2-dev | grep -m 1 '/cmake/SDL2/.*\.cmake$')")
  sdl2_include=$(pkg-config --variable=includedir sdl2)/SDL2
  cp -a "$(dirname "$sdl2_pc")" "$work/no-sdl2/pkgconfig"
  rm "$work/no-sdl2/pkgconfig/$(basename "$sdl2_pc")"
  "${namespace[@]}" bash -euo pipefail -c '
    check=$1 work=$2 sdl2_pc=$3 sdl2_cmake=$4 sdl2_include=$5 prefix=$6
    mount --bind "$work/no-sdl2/empty" "$sdl2_include"
    mount --bind "$work/no-sdl2/empty" "$sdl2_cmake"
    mount --bind "$work/no-sdl2/pkgconfig" "$(dirname "$sdl2_pc")"
    # Hidden indeed: else this check would pass without showing anything.
    ! pkg-config --exists sdl2 && [[ ! -e "$sdl2_include/SDL.h" ]] &&
      [[ -z "$(ls -A "$sdl2_cmake")" ]] || { echo "SDL2 is still visible" >&2; exit 1; }
    "$check" --work "$work" consumers_without_sdl2
  ' hide-sdl2 "$source_dir/scripts/check-consumer.sh" "$work" "$sdl2_pc" "$sdl2_cmake" \
    "$sdl2_include" "$prefix" || fail "a consumer without SDL2's development files failed"
  echo "   find_package and pkg-config: configured, built and ran; no SDL2 linked"
}

# Inside check_without_sdl2's namespace.
check_consumers_without_sdl2() {
  consumers "$work/no-sdl2/find_package" -DCMAKE_PREFIX_PATH="$prefix"
  consumers "$work/no-sdl2/pkg_config" -DCMAKE_PREFIX_PATH="$prefix" -DVGA_PKG_CONFIG=ON
}

# From a build directory of its own: cpack installs into its staging directory through the build
# directory's install script, which rewrites that directory's install_manifest.txt.
check_debian_package() {
  rm -rf "$work/package"
  cmake -S "$source_dir" -B "$work/package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "${without_tests[@]}" >/dev/null
  cmake --build "$work/package" -j "$jobs" >/dev/null
  (cd "$work/package" && cpack -G DEB >/dev/null)
  local deb contents file depends package
  deb=$(ls "$work"/package/vga-graphics-dev_*.deb)
  contents=$(dpkg-deb -c "$deb")
  for file in ./usr/include/vga_graphics/vga_graphics.hpp ./usr/include/vga_graphics/run.hpp \
    ./usr/include/vga_graphics/platform.hpp ./usr/lib/libvga_graphics.a ./usr/lib/libvga_graphics_machine.a \
    ./usr/lib/cmake/vga_graphics/vga_graphicsConfig.cmake ./usr/lib/pkgconfig/vga_graphics.pc \
    ./usr/bin/mandelbrot ./usr/bin/vga_demo ./usr/bin/mandelbrot_explorer \
    ./usr/share/doc/vga_graphics/LICENSE ./usr/share/doc/vga_graphics/README.md \
    ./usr/share/doc/vga_graphics/docs/the-door.md; do
    grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  has() { grep -Eq "(^|, )$1( |,|\$)" <<<"$depends"; }
  for package in libpng-dev zlib1g-dev libgif-dev libsdl2-2.0-0; do
    has "$package" || fail "Depends ($depends) lacks $package"
  done
  ! has libsdl2-dev || fail "Depends ($depends) asks for libsdl2-dev, which nothing links"
  echo "   $(basename "$deb"): Depends: $depends"
}

check_uninstall() {
  needs_install
  xargs rm -f <"$work/install_manifest.txt"
  local left
  left=$(find "$prefix" -not -type d)
  [[ -z "$left" ]] || fail "after removing what install_manifest.txt lists, the prefix holds $left"
  echo "   xargs rm < install_manifest.txt leaves no file in the prefix"
}

(($# > 0)) || set -- "${ALL[@]}"
for check in "$@"; do
  declare -F "check_$check" >/dev/null || fail "no check named $check (${ALL[*]})"
done
if (($# == 1)); then
  check=$1
  "check_$check"
  exit 0
fi
# Several: each in a process of its own, so that set -e holds inside it (it would not in a
# function whose status is tested); a skipped one does not stop the others.
for check in "$@"; do
  echo "== $check"
  status=0
  "$0" --work "$work" "$check" || status=$?
  ((status == 0 || status == 77)) || exit "$status"
done
echo "check-consumer: $* passed"
