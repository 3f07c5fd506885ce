#!/usr/bin/env bash
# What the scripts promise about their output: build and install output on
# standard error only (standard output belongs to the programs they start),
# and test names a person can read in a 120-column terminal.
#   output_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
build_dir=$2
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# shellcheck source=../../scripts/lib.sh
. "$src/scripts/lib.sh"

# A tiny project of our own, built twice (the second time ninja has nothing
# to do and says so): nothing of either may reach standard output.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(tiny CXX)\nadd_executable(tiny tiny.cpp)\n' \
  >"$work/project/CMakeLists.txt"
printf 'int main() { return 0; }\n' >"$work/project/tiny.cpp"
ROOT="$work/project"
for pass in first second; do
  out=$(build "$work/build" 2>"$work/err-$pass")
  [ -z "$out" ] || fail "build ($pass pass) wrote to standard output: $out"
  [ -s "$work/err-$pass" ] || fail "build ($pass pass) said nothing on standard error"
done

# With every package present, the installer says nothing at all.
out=$(ensure_packages bash coreutils 2>&1)
[ -z "$out" ] || fail "ensure_packages with nothing to install printed: $out"

# Every test of this build has a readable name: no byte dumps of parameters,
# and short enough to read whole.
while IFS= read -r line; do
  name=${line#*: }
  case "$name" in
    *"GetParam()"* | *"object <"*) fail "a test name dumps its parameter: $name" ;;
  esac
  [ ${#line} -le 120 ] || fail "a test line is ${#line} columns wide: $name"
done < <(ctest --test-dir "$build_dir" -N | grep 'Test *#')

[ "$fails" -eq 0 ] && echo "scripts keep their output promises"
exit $((fails > 0))
