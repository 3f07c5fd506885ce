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
# Outside the source tree, from a file (Dask spawns its workers, which import
# the main module again): the lab on a two-worker LocalCluster.
cat >"$work/run_lab.py" <<'PY'
import os
import sys

import numpy as np

import boxbed
import boxbed.lab


def main():
    from distributed import Client, LocalCluster
    assert boxbed.__file__.startswith(sys.argv[1]), boxbed.__file__
    a = np.tile(np.array([0, 0, 0, 4, 1], np.float32), (64, 1))
    b = np.tile(np.array([0.3, -0.9, 0.1, 2, 1], np.float32), (64, 1))
    contacts, counts = boxbed.collide_pairs(a, b)
    print(int(counts.sum()), "contacts;", end=" ")
    if not hasattr(boxbed._boxbed, "_lab_run"):
        print("built without the lab")
        return
    settings = dict(families=["corner", "random"], count=3000, contenders=["core"], repetitions=1)
    here = boxbed.lab.run(**settings)
    if os.environ.get("BOXBED_SANITIZED") == "1":
        # Workers under the sanitizers' run-time start too slowly for Dask.
        print("the wheel's boxbed.lab ran (no cluster under the sanitizers)")
        return
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      host="127.0.0.1") as cluster, Client(cluster) as client:
        workers = client.run(lambda: __import__("boxbed").__file__)
        assert all(f.startswith(sys.argv[1]) for f in workers.values()), workers
        there = boxbed.lab.run(**settings, client=client)
    skip = {"ns_per_pair", "ns_per_pair_range", "timed_pairs", "provenance"}
    assert [{k: v for k, v in s.items() if k not in skip} for s in here] == \
           [{k: v for k, v in s.items() if k not in skip} for s in there]
    print("the wheel's boxbed.lab ran on two Dask workers from", boxbed.__file__)


if __name__ == "__main__":
    main()
PY
cd "$work" && env -u PYTHONPATH "$work/venv/bin/python" -W ignore::DeprecationWarning "$work/run_lab.py" "$work/venv" ||
  fail "the installed wheel does not run"
