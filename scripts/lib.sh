# Shared by the scripts: installing what is missing, configuring and building.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Packages for building and running the program.
RUN_PACKAGES=(cmake ninja-build g++ libsdl2-dev libx11-dev)
# Everything the full test suite needs besides: GoogleTest, Google Benchmark,
# a bare X server with tools to drive it and look at it, clang with libFuzzer
# (the fuzz build) and GEOS (the reference geometry of the cross-check);
# Chipmunk2D (the benchmarks' peer) and valgrind (instruction counts).
TEST_PACKAGES=("${RUN_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xdotool imagemagick x11-utils libx11-dev zlib1g-dev
               clang libclang-rt-14-dev libgeos-dev libchipmunk-dev valgrind)

# ensure_packages PKG...: installs the Debian packages that are missing, with
# apt-get when we are root; otherwise names them and stops.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..." >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2 || true
  apt-get install -y -qq "${missing[@]}" >&2
}

# build DIR [cmake options...]: configures (once) and builds into DIR.
build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

# build_fuzz: the libFuzzer targets, in a clang build of their own (build/fuzz)
# so that every other build stays with g++.
build_fuzz() {
  build "$ROOT/build/fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBOXBED_FUZZ=ON -DBOXBED_BUILD_TESTS=OFF -DBOXBED_BUILD_BENCH=OFF -DBOXBED_WITH_SDL=OFF
}
