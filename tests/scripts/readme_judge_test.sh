#!/usr/bin/env bash
# The README's "Judge your own generator" lines, run as they stand in a
# scratch folder laid out like the project's (its src, examples and scripts),
# on the programs this build made (BOXBED_RUN_BIN: scripts/run builds
# nothing then). The window's line runs on SDL's dummy driver until a
# SIGTERM ends it, as a user's close would.
set -uo pipefail
root=$1 bin=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$root/src" "$root/examples" "$root/scripts" "$scratch/"
cd "$scratch" || exit 1
export BOXBED_RUN_BIN=$bin SDL_VIDEODRIVER=dummy

mapfile -t lines < <(sed -n '/<!-- judge-your-own:/,/^```$/p' "$root/README.md" | sed -n '/^```sh$/,/^```$/p' | sed '1d;$d')
fail() { echo "FAILED: $*" >&2; exit 1; }
[ "${#lines[@]}" -ge 1 ] && [ "${#lines[@]}" -le 5 ] || fail "the section holds ${#lines[@]} commands, not 1 to 5"

for i in "${!lines[@]}"; do
  line=${lines[$i]}
  echo "\$ $line" >&2
  if [[ $line == *"scripts/run inspect"* ]]; then
    # The inspector stays until closed: it must still be up after a while,
    # with nothing said on standard error, and end at SIGTERM.
    timeout -s TERM 6 bash -c "$line" >"out$i" 2>"err$i"
    status=$?
    [ "$status" -eq 124 ] || { cat "err$i" >&2; fail "the inspector ended by itself with status $status"; }
    [ ! -s "err$i" ] || { cat "err$i" >&2; fail "the inspector said something on standard error"; }
  else
    bash -c "$line" >"out$i" 2>"err$i" || { cat "err$i" >&2; fail "status $? from: $line"; }
  fi
done

[ -s plain_sat.so ] || fail "no plain_sat.so"
[ -s report.html ] || fail "no report.html"
grep -q 'plain_sat' report.html || fail "the report does not show plain_sat"
grep -q '^random  *plain_sat ' out2 || fail "the table has no row for plain_sat"
# It misses nothing on any family, and every family was judged.
/usr/bin/python3 - <<'PY' || fail "plain_sat missed pairs"
import json
rows = [json.loads(l) for l in open("run.json")]
mine = [r for r in rows if r["contender"]["name"] == "plain_sat"]
assert len(mine) == 9, len(mine)
bad = [(r["family"], r["missed"]) for r in mine if r["missed"] or r["invalid"]]
assert not bad, bad
PY
echo "the README's commands ran as written" >&2
