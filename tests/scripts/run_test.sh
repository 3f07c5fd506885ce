#!/usr/bin/env bash
# scripts/run inspect hands the inspector what it was given, and adds a folder
# for the window's shots only where the inspector takes one: never beside an
# explicit --shots, nor in the batch mode or the lab. A copy of the scripts in
# a scratch tree, with cmake and the package checks stubbed, and the programs
# stubs that write down their arguments.
#   run_test.sh SOURCE_DIR
set -uo pipefail
src=$1
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/scripts" "$tree/build/run/bin" "$tree/sub" "$work/bin" "$work/outside"
cp "$src/scripts/run" "$src/scripts/lib.sh" "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
for p in boxbed boxbed-inspect; do
  printf '#!/bin/sh\necho %s\nfor a in "$@"; do echo "$a"; done\n' "$p" >"$tree/build/run/bin/$p"
done
chmod +x "$work"/bin/* "$tree"/build/run/bin/*
tree_real=$(cd "$tree" && pwd -P)
outside=$(cd "$work/outside" && pwd -P)

# check FOLDER EXPECTED ARGS...: scripts/run ARGS, started in FOLDER, must
# start the program with EXPECTED (one word a line, the program's name first).
check() {
  local folder=$1 expected=$2; shift 2
  local got
  if ! got=$(cd "$folder" && PATH="$work/bin:$PATH" bash "$tree/scripts/run" "$@" 2>"$work/err"); then
    fail "scripts/run $* failed: $(tail -n 5 "$work/err")"
    return
  fi
  [ "$got" = "$expected" ] || fail "scripts/run $* (in $folder) started: $(tr '\n' ' ' <<<"$got")"
}
lines() { printf '%s\n' "$@"; }

# The window, started from a folder of the user's: its shots land there.
check "$work/outside" "$(lines boxbed-inspect --shots "$outside")" inspect
check "$work/outside" "$(lines boxbed-inspect --shots "$outside" --cases f.txt)" inspect --cases f.txt
# Started inside the source tree: build/shots, made for it.
rm -rf "$tree/build/shots"
check "$tree/sub" "$(lines boxbed-inspect --shots "$tree_real/build/shots")" inspect
[ -d "$tree/build/shots" ] || fail "build/shots was not made"
# An explicit --shots wins, in either form, wherever it stands.
check "$tree/sub" "$(lines boxbed-inspect --shots /tmp/mine)" inspect --shots /tmp/mine
check "$work/outside" "$(lines boxbed-inspect --shots=/tmp/mine)" inspect --shots=/tmp/mine
check "$work/outside" "$(lines boxbed-inspect --cases f.txt --shots /tmp/mine)" inspect --cases f.txt --shots /tmp/mine
# The batch mode and the lab take no --shots at all.
check "$work/outside" "$(lines boxbed-inspect --batch cases.txt --png out)" inspect --batch cases.txt --png out
check "$work/outside" "$(lines boxbed-inspect --batch=cases.txt)" inspect --batch=cases.txt
check "$work/outside" "$(lines boxbed-inspect --lab --count 10)" inspect --lab --count 10
check "$work/outside" "$(lines boxbed-inspect --json --lab-merge a.json b.json)" inspect --json --lab-merge a.json b.json
# Anything else is the program's, untouched.
check "$work/outside" "$(lines boxbed --shots x)" --shots x

[ "$fails" -eq 0 ] && echo "scripts/run hands the inspector its options"
exit $((fails > 0))
