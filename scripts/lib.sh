# Shared by the scripts: installing what is missing, configuring and building.
# Build and install output goes to standard error (or to a log), never to
# standard output: that belongs to the programs the scripts start.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Packages for building and running the programs. The inspector's window is
# Dear ImGui (its SDL2 backends come as sources in libimgui-dev's documentation
# folder) with DejaVu Sans and stb's PNG writer; it shows GEOS's exact overlap
# and Chipmunk2D's contacts beside the core's.
INSPECT_PACKAGES=(libimgui-dev libstb-dev fonts-dejavu-core libgeos-dev libchipmunk-dev)
# The Python module boxbed is built for Debian's python3 with its headers,
# pybind11 and NumPy.
PYTHON_PACKAGES=(python3-dev pybind11-dev python3-numpy)
RUN_PACKAGES=(cmake ninja-build g++ libsdl2-dev libx11-dev "${INSPECT_PACKAGES[@]}" "${PYTHON_PACKAGES[@]}")
# Everything the full test suite needs besides: GoogleTest, Google Benchmark,
# a bare X server with tools to drive it and look at it, clang with libFuzzer
# (the fuzz build; its run-time package follows clang's version, see
# ensure_clang_runtime) and GEOS (the reference geometry of the cross-check);
# Chipmunk2D (the benchmarks' peer), valgrind (instruction counts) and
# Chromium (the lab's report loaded in a real, headless browser); ccache (see
# configure); pytest and
# matplotlib for the Python module's tests and pictures; Dask's distributed
# scheduler for the lab's runs across processes and machines; what builds the
# module's wheel and installs it into a venv, without downloading anything.
TEST_PACKAGES=("${RUN_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xdotool imagemagick x11-utils libx11-dev zlib1g-dev
               clang libgeos-dev libchipmunk-dev valgrind chromium
               python3-pytest python3-matplotlib python3-distributed
               python3-build python3-setuptools python3-wheel python3-venv python3-pip ccache)

# missing_packages PKG...: prints the ones that are not installed.
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# ensure_packages PKG...: installs the Debian packages that are missing, with
# apt-get when we are root; otherwise names them and stops. One line on
# standard error per step; apt's own output goes to build/logs/apt.log.
ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  local log="$ROOT/build/logs/apt.log"
  mkdir -p "$(dirname "$log")"
  export DEBIAN_FRONTEND=noninteractive
  echo "Updating the package lists ..." >&2
  apt-get update -q >>"$log" 2>&1 || echo "  (the update failed; trying with the lists we have)" >&2
  echo "Installing ${missing[*]} ..." >&2
  if ! apt-get install -y -q "${missing[@]}" >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "Installing failed; apt's output is in $log" >&2
    exit 1
  fi
}

# ensure_clang_runtime: libFuzzer and the sanitizers' run-time for the clang
# that is installed, whatever its version (Debian names the package after it).
ensure_clang_runtime() {
  local version
  version=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  if [ -z "$version" ]; then
    echo "clang is not installed: cannot pick its run-time package" >&2
    exit 1
  fi
  ensure_packages "libclang-rt-$version-dev"
}

# ensure_test_packages: everything the test suite and the other developer
# scripts need.
ensure_test_packages() {
  ensure_packages "${TEST_PACKAGES[@]}"
  ensure_clang_runtime
}

# configure DIR [cmake options...]: configures the project into DIR (ninja);
# its output on standard error.
# Compiles go through ccache where it is installed: the four builds of
# scripts/test, and a fresh clone of the same commit, then reuse what was
# compiled before. Paths are hashed relative to the checkout (and the build
# folder's own path is not hashed), so any clone shares the cache.
configure() {
  local dir=$1; shift
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" >&2
}
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"

# build DIR [cmake options...]: configures and builds everything into DIR; all
# of its output on standard error. A failed configure builds nothing, also for
# a caller that tests the status (where set -e does not stop it).
build() {
  local dir=$1; shift
  configure "$dir" "$@" && cmake --build "$dir" >&2
}

# build_target DIR TARGET [cmake options...]: as build, but TARGET alone.
build_target() {
  local dir=$1 target=$2; shift 2
  configure "$dir" "$@" && cmake --build "$dir" --target "$target" >&2
}

# The libFuzzer targets' configuration: a clang build of their own
# (build/fuzz) so that every other build stays with g++. With SDL, for the
# inspector's batch mode and its pictures.
FUZZ_OPTIONS=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
              -DBOXBED_FUZZ=ON -DBOXBED_BUILD_TESTS=OFF -DBOXBED_BUILD_BENCH=OFF -DBOXBED_WITH_PYTHON=OFF)

build_fuzz() {
  build "$ROOT/build/fuzz" "${FUZZ_OPTIONS[@]}"
}
