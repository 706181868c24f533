#!/usr/bin/env bash
# Installs the Debian packages this project needs, when any is missing.
#   scripts/install-deps.sh build   what building and running the viewer needs
#   scripts/install-deps.sh test    that, and what the tests need (a virtual X server and tools,
#                                   clang and its libFuzzer for the fuzzers)
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  libpng-dev zlib1g-dev libsdl2-dev
  console-setup-linux
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  xvfb xdotool x11-utils x11-apps libx11-dev
  clang libclang-rt-14-dev
)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == test ]]; then wanted+=("${test_packages[@]}"); fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing Debian packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
