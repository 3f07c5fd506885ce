#!/usr/bin/env bash
# scripts/fuzz runs every fuzz target CMake builds: a copy of the scripts in a
# scratch tree, with cmake and the package checks stubbed and each target of
# this build (its fuzz_replay_ or fuzz_smoke_ tests) a stub program that notes
# it ran. Also: a fuzz build without its list of targets is a failure, not a
# run of nothing; named targets run alone; standard output holds one line per
# target.
#   fuzz_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
build_dir=$2
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

mapfile -t expected < <(ctest --test-dir "$build_dir" -N |
  sed -n -E 's/.*Test +#[0-9]+: fuzz_(replay|smoke)_([A-Za-z0-9]+)$/\2/p' | sort)
[ ${#expected[@]} -ge 4 ] || fail "this build has only ${#expected[@]} fuzz targets: ${expected[*]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
fuzz_dir="$tree/build/fuzz/tests/fuzz"
mkdir -p "$tree/scripts" "$fuzz_dir" "$work/bin"
cp "$src/scripts/fuzz" "$src/scripts/lib.sh" "$tree/scripts/"
cp "$build_dir/tests/fuzz/fuzz_targets.txt" "$fuzz_dir/" ||
  fail "this build wrote no list of its fuzz targets"

# The tools the script calls on the way, stubbed: configure and build do
# nothing, every package is installed, clang has a version.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "Debian clang version 19.1.7"\n' >"$work/bin/clang"
for t in "${expected[@]}"; do
  printf '#!/bin/sh\necho %s >>"%s"\necho "stat::number_of_executed_units: 7" >&2\n' "$t" "$work/ran" \
    >"$fuzz_dir/fuzz_$t"
done
chmod +x "$work"/bin/* "$fuzz_dir"/fuzz_*
run() { PATH="$work/bin:$PATH" bash "$tree/scripts/fuzz" "$@" >"$work/out" 2>"$work/err"; }

# Every target, once each, and a line for each on standard output.
if ! run 1; then
  fail "scripts/fuzz failed: $(tail -n 5 "$work/err")"
fi
ran=$(sort "$work/ran" 2>/dev/null)
[ "$ran" = "$(printf '%s\n' "${expected[@]}")" ] ||
  fail "scripts/fuzz ran [$(tr '\n' ' ' <<<"$ran")], the build has [${expected[*]}]"
want=$(while IFS= read -r t; do echo "$t: 7 executions ran clean in 1 s"; done <"$fuzz_dir/fuzz_targets.txt")
[ "$(cat "$work/out")" = "$want" ] || fail "standard output was: $(cat "$work/out")"

# Named targets alone.
rm -f "$work/ran"
run 1 CaseLine CollideBoxes || fail "scripts/fuzz 1 CaseLine CollideBoxes failed: $(tail -n 5 "$work/err")"
[ "$(cat "$work/ran" 2>/dev/null)" = "$(printf 'CaseLine\nCollideBoxes')" ] ||
  fail "named targets: ran [$(tr '\n' ' ' <"$work/ran" 2>/dev/null)]"

# No list: a failure that says so, and nothing run.
rm -f "$work/ran" "$fuzz_dir/fuzz_targets.txt"
run 1 && fail "scripts/fuzz succeeded without a list of targets"
[ -f "$work/ran" ] && fail "scripts/fuzz ran targets without a list: $(cat "$work/ran")"
grep -q 'fuzz_targets.txt' "$work/err" || fail "no word of the missing list: $(cat "$work/err")"

[ "$fails" -eq 0 ] && echo "scripts/fuzz runs every fuzz target of the build"
exit $((fails > 0))
