#!/usr/bin/env bash
# The wheel: python3 -m build --wheel --no-isolation makes one (the extension
# built by this build's CMake, as setup.py does it), it installs into a fresh
# venv, and from there boxbed and boxbed.lab import and run: the module a
# Dask worker would get.
#   wheel_test.sh SOURCE_DIR BUILD_DIR PYTHON
set -uo pipefail
source_dir=$1
build_dir=$2
python=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A copy of what the wheel is made from, so the source tree stays as it is.
mkdir -p "$work/src/src/boxbed/python"
cp "$source_dir/pyproject.toml" "$source_dir/setup.py" "$source_dir/README.md" "$work/src/" || fail "copy"
cp -r "$source_dir/src/boxbed/python/boxbed" "$work/src/src/boxbed/python/" || fail "copy the package"
( cd "$work/src" && env -u PYTHONPATH BOXBED_CMAKE_BUILD_DIR="$build_dir" \
    "$python" -m build --wheel --no-isolation --outdir "$work/dist" >"$work/build.log" 2>&1 ) ||
  { tail -n 30 "$work/build.log"; fail "python3 -m build --wheel"; }
wheel=$(ls "$work"/dist/boxbed-*.whl 2>/dev/null | head -n 1)
[ -n "$wheel" ] || fail "no wheel in dist/"
listing=$("$python" -m zipfile -l "$wheel") || fail "the wheel is not a zip file"
grep -q 'boxbed/_boxbed.*\.so' <<<"$listing" || fail "the wheel holds no extension"
grep -q 'boxbed/lab\.py' <<<"$listing" || fail "the wheel holds no boxbed/lab.py"

# NumPy (and Dask) come from the system's packages, as on a cluster node.
"$python" -m venv --system-site-packages "$work/venv" || fail "python3 -m venv"
env -u PYTHONPATH "$work/venv/bin/python" -m pip install --no-index --no-deps -q "$wheel" >"$work/pip.log" 2>&1 ||
  { cat "$work/pip.log"; fail "pip install the wheel"; }
cd "$work" && env -u PYTHONPATH "$work/venv/bin/python" - "$work/venv" <<'PY' || fail "the installed wheel does not run"
import sys
import boxbed, boxbed.lab
assert boxbed.__file__.startswith(sys.argv[1]), boxbed.__file__
a, b = boxbed.lab.pairs("corner", 64)
contacts, counts = boxbed.collide_pairs(a, b)
print(int(counts.sum()), "contacts;", end=" ")
if hasattr(boxbed._boxbed, "_lab_run"):
    [s] = boxbed.lab.run(families=["corner"], count=64, contenders=["core"], repetitions=1)
    assert s["pairs"] == 64
print("the wheel's boxbed runs from", boxbed.__file__)
PY
