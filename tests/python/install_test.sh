#!/usr/bin/env bash
# cmake --install (here its python component alone) puts the package where python3 finds it: under a scratch
# prefix it imports from there, and the same folder under /usr/local (the
# default prefix) is on the interpreter's own path.
#   install_test.sh BUILD_DIR PYTHON
set -uo pipefail
build_dir=$1
python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --component python --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
init=$(find "$work/prefix" -path '*/boxbed/__init__.py' | head -n 1)
[ -n "$init" ] || { echo "FAIL: no boxbed package installed"; exit 1; }
site=$(dirname "$(dirname "$init")")
rel=${site#"$work/prefix"/}
ls "$site"/boxbed/_boxbed*.so >/dev/null 2>&1 || { echo "FAIL: the extension is not beside __init__.py"; exit 1; }
cd "$work" && env -u PYTHONPATH PYTHONPATH="$site" "$python" -c \
  "import boxbed, sys; assert boxbed.__file__.startswith(sys.argv[1]), boxbed.__file__; boxbed.collide_pairs" \
  "$site" || { echo "FAIL: the installed package does not import"; exit 1; }
env -u PYTHONPATH "$python" -c "import sys; sys.exit(sys.argv[1] not in sys.path)" "/usr/local/$rel" ||
  { echo "FAIL: /usr/local/$rel is not on $python's path"; exit 1; }
echo "installed into $rel under the prefix, and importable"
