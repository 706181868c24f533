#!/usr/bin/env bash
# Installs the Debian packages this project needs, when any is missing, quietly: apt's and dpkg's
# output goes to build/logs/apt.log, whose path and last lines are shown when something fails.
#   scripts/install-deps.sh build   what building and running the viewer needs
#   scripts/install-deps.sh quick   that, and what the quick loop's tests need
#   scripts/install-deps.sh web     what the web build needs (Emscripten, Node.js), and Chromium
#   scripts/install-deps.sh test    all of that, and what the tests need (a virtual X server and
#                                   tools, clang and its libFuzzer for the fuzzers, the packaging
#                                   tools, the cross compilers and qemu-user for
#                                   scripts/check-cross.sh and the other hosts' -dev packages in
#                                   build/sysroots/, the browser tests' driver from
#                                   tests/web/package.json)
#   scripts/install-deps.sh bench   what scripts/run-benchmarks.sh needs: the quick loop's and
#                                   Google Benchmark
# Then it checks what may come from elsewhere than Debian's archive (Node.js, the browser tests'
# driver) and stops at once with one line naming what is missing or too old. Only what is
# missing is fetched: once everything is there, it reads what is installed and needs no network
# (and no root).
#   scripts/install-deps.sh --check GROUP   installs nothing: stops with one line naming what is
#                                           missing and the command that installs it
#   scripts/install-deps.sh --list GROUP    the group's Debian packages on a system without
#                                           Node.js, a line each (scripts/figures.py counts them)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
action=install
case "${1:-}" in
  --check | --list) action=${1#--} && shift ;;
esac

# make: GCC's link-time optimisation runs its parallel code generation through it.
build_packages=(
  git cmake ninja-build g++ make pkg-config
  libpng-dev zlib1g-dev libsdl2-dev libgif-dev
  console-setup-linux
)
# The quick loop's: the quick preset's tests, the window's tests under a virtual X server (xauth
# for xvfb-run) with and without a window manager (evilwm), the formatting. binutils: nm and
# readelf. python3: the naming list's and the figures' checks.
quick_packages=(
  libgtest-dev libgmock-dev clang-format binutils time
  xvfb xauth xdotool x11-utils x11-apps libx11-dev evilwm
  python3
)
# The whole gate's, besides: the benchmarks' library, clang-tidy, clang and its libFuzzer, the
# packaging tools (file: cpack's DEB generator and dpkg-shlibdeps tell the ELF files by it).
test_packages=(
  "${quick_packages[@]}" libbenchmark-dev clang-tidy clang libclang-rt-14-dev dpkg-dev file
  g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user
)

# The web build: Debian's Emscripten (with its Node.js modules), the browser, a static server
# for scripts/run-web.sh. Node.js and npm may come from elsewhere; Debian's are installed only
# when there is none.
web_packages=(emscripten chromium python3)
[[ $action != list ]] && command -v node >/dev/null || web_packages+=(nodejs)
[[ $action != list ]] && command -v npm >/dev/null || web_packages+=(npm)
# The benchmarks': the quick loop's (the release preset's build, python3 for the timer; taskset is
# essential) and Google Benchmark.
bench_packages=("${quick_packages[@]}" libbenchmark-dev)

group="${1:-build}"
case "$group" in
  build) wanted=("${build_packages[@]}") ;;
  quick) wanted=("${build_packages[@]}" "${quick_packages[@]}") ;;
  web) wanted=("${build_packages[@]}" "${web_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}" "${web_packages[@]}") ;;
  bench) wanted=("${build_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "usage: $0 [--check|--list] [build|quick|web|test|bench]" >&2; exit 2 ;;
esac
if [[ $action == list ]]; then
  printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'
  exit 0
fi

logs=$source_dir/build/logs
apt_log=$logs/apt.log
npm_log=$logs/npm.log

# Stops with one line (and the log's last lines, when there is one).
fail() {
  local message=$1 log=${2:-}
  if [[ -n "$log" && -s "$log" ]]; then
    tail -n 12 "$log" >&2
    message+=" (log: $log)"
  fi
  echo "install-deps: $message" >&2
  exit 1
}

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [[ ${#missing[@]} -gt 0 && $action == check ]]; then
  fail "missing ${missing[*]}: scripts/install-deps.sh $group installs them"
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || fail "need root or sudo to install: ${missing[*]}"
    sudo=(sudo)
  fi
  mkdir -p "$logs"
  before=$(dpkg-query -W -f='${Status}\n' | grep -c "install ok installed" || true)
  echo "install-deps: installing ${missing[*]} and what they need (log: $apt_log)"
  apt_started=$SECONDS
  {
    echo "== $(date -u): group $group: apt-get update"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      echo "== apt-get install ${missing[*]}" &&
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        --no-install-recommends "${missing[@]}"
  } >>"$apt_log" 2>&1 </dev/null || fail "apt-get could not install ${missing[*]}" "$apt_log"
  after=$(dpkg-query -W -f='${Status}\n' | grep -c "install ok installed" || true)
  echo "== group $group: $((after - before)) packages in $((SECONDS - apt_started)) s" >>"$apt_log"
  echo "install-deps: $((after - before)) Debian packages installed"
fi

[[ "$group" == build || "$group" == quick || "$group" == bench ]] && exit 0

# Node.js: Emscripten's tools and the tests under Node.js need 18 or later (Debian 12's).
command -v node >/dev/null || fail "Node.js is missing: install Debian's nodejs"
node_version=$(node --version)
node_major=${node_version#v}
node_major=${node_major%%.*}
((node_major >= 18)) || fail "Node.js $node_version is too old: the web build needs 18 or later"

[[ "$group" == test ]] || exit 0

# The browser tests' driver, at the version package-lock.json gives (it downloads no browser).
command -v npm >/dev/null || fail "npm is missing: install Debian's npm"
web_tests=$source_dir/tests/web
if [[ ! -f "$web_tests/node_modules/.package-lock.json" ||
      "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]]; then
  [[ $action != check ]] ||
    fail "the browser tests' npm packages are not installed: scripts/install-deps.sh $group installs them"
  mkdir -p "$logs"
  echo "install-deps: installing the browser tests' npm packages in $web_tests (log: $npm_log)"
  npm ci --prefix "$web_tests" --no-audit --no-fund >"$npm_log" 2>&1 ||
    fail "npm ci could not install the browser tests' driver" "$npm_log"
fi
driver=$web_tests/node_modules/playwright-core/package.json
[[ -f "$driver" ]] || fail "the browser tests' driver playwright-core is missing from $web_tests"
# Its engines field reads ">=N"; a newer driver drops the older Node.js releases.
read -r driver_version driver_node < <(node -e '
  const p = require(process.argv[1]);
  console.log(p.version, (p.engines && p.engines.node || "").replace(/^>=\s*/, "").split(".")[0] || 0);
' "$driver")
((node_major >= driver_node)) ||
  fail "Node.js $node_version is too old for the browser tests' driver playwright-core $driver_version, which needs $driver_node or later"

# The other hosts' -dev packages for scripts/check-cross.sh, unpacked into a private sysroot per
# Debian architecture in build/sysroots/ (nothing is installed beside the host's packages), with
# a private package list; fetched again only when this list changes. A source without that
# architecture (Debian's security archive has no s390x) only warns.
cross_packages=(libpng-dev zlib1g-dev libgif-dev)
sysroots_log=$logs/sysroots.log
fetch_sysroot() {
  local architecture=$1 sysroot=$2 apt_dir=$2.apt deb
  rm -rf "$sysroot" "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/debs" "$sysroot"
  local apt=(apt-get -qq -o APT::Architecture="$architecture" -o APT::Architectures="$architecture"
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache::Archives="$apt_dir/archives"
             -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o Dir::State::status=/dev/null
             -o APT::Sandbox::User="$(id -un)")
  echo "== $(date -u): $architecture"
  "${apt[@]}" update || return
  (cd "$apt_dir/debs" && "${apt[@]}" download "${cross_packages[@]}") || return
  for deb in "$apt_dir"/debs/*.deb; do dpkg-deb -x "$deb" "$sysroot" || return; done
  rm -rf "$apt_dir"
  echo "${cross_packages[*]}" >"$sysroot/.complete"
}
for architecture in arm64 s390x; do
  sysroot=$source_dir/build/sysroots/$architecture
  [[ "$(cat "$sysroot/.complete" 2>/dev/null)" == "${cross_packages[*]}" ]] && continue
  mkdir -p "$logs"
  echo "install-deps: fetching ${cross_packages[*]} for $architecture (log: $sysroots_log)"
  fetch_sysroot "$architecture" "$sysroot" >>"$sysroots_log" 2>&1 </dev/null ||
    fail "could not fetch the $architecture packages for scripts/check-cross.sh" "$sysroots_log"
done
exit 0
