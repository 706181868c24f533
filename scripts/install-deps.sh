#!/usr/bin/env bash
# Installs the Debian packages this project needs, when any is missing.
#   scripts/install-deps.sh build   what building and running the viewer needs
#   scripts/install-deps.sh web     what the web build needs (Emscripten, Node.js), and Chromium
#   scripts/install-deps.sh test    all of that, and what the tests need (a virtual X server and
#                                   tools, clang and its libFuzzer for the fuzzers, the cross
#                                   compilers and qemu-user for scripts/check-cross.sh, the
#                                   browser tests' driver from tests/web/package.json)
set -euo pipefail

build_packages=(
  git cmake ninja-build g++ pkg-config
  libpng-dev zlib1g-dev libsdl2-dev libgif-dev
  console-setup-linux
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-format clang-tidy clang dpkg-dev binutils time
  xvfb xdotool x11-utils x11-apps libx11-dev
  clang libclang-rt-14-dev
  g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user
)

# The web build: Debian's Emscripten (with its Node.js modules), the browser, a static server
# for scripts/run-web.sh. npm comes with some Node.js packages and is a package of its own in
# Debian's.
web_packages=(emscripten chromium python3)
command -v node >/dev/null || web_packages+=(nodejs)
command -v npm >/dev/null || web_packages+=(npm)

group="${1:-build}"
case "$group" in
  build) wanted=("${build_packages[@]}") ;;
  web) wanted=("${build_packages[@]}" "${web_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}" "${web_packages[@]}") ;;
  *) echo "usage: $0 [build|web|test]" >&2; exit 2 ;;
esac

# The browser tests' driver, at the versions package-lock.json gives (it downloads no browser).
install_test_driver() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
  if [[ ! -f "$dir/node_modules/.package-lock.json" ||
        "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
    echo "Installing the browser tests' npm packages in $dir"
    npm ci --prefix "$dir" --no-audit --no-fund
  fi
}

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  [[ "$group" == test ]] && install_test_driver
  exit 0
fi

echo "Installing Debian packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
[[ "$group" == test ]] && install_test_driver
exit 0
