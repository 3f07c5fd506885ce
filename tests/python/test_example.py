"""examples/python/sweep.py runs as a user runs it and writes its picture."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

pytest.importorskip("matplotlib")
import boxbed  # noqa: E402

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "examples" / "python" / "sweep.py"


def needs_core():
    if not hasattr(boxbed, "collide_pairs"):
        pytest.skip("the extension is not built")


def run(args, cwd):
    # The interpreter and import path this test runs under, in a fresh process.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), MPLBACKEND="Agg")
    return subprocess.run([sys.executable, str(SCRIPT), *args], cwd=cwd, env=env, capture_output=True,
                          text=True)


def png_pixels(path):
    import matplotlib.image

    return (matplotlib.image.imread(str(path))[:, :, :3] * 255).round().astype(np.uint8)


@pytest.mark.parametrize("args,written", [([], "python-sweep.png"), (["sub/out.png"], "sub/out.png")],
                         ids=["default name", "named"])
def test_writes_png(tmp_path, args, written):
    needs_core()
    (tmp_path / "sub").mkdir()
    r = run(args, tmp_path)
    assert r.returncode == 0, r.stderr
    assert r.stdout == ""
    out = tmp_path / written
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    from boxbed.plot import BOX_FILL

    img = png_pixels(out)
    for colour in BOX_FILL:  # the pair at the flip is drawn
        rgb = np.array([int(colour[i:i + 2], 16) for i in (1, 3, 5)], np.uint8)
        assert np.all(img == rgb, axis=2).sum() > 100


def load_sweep():
    sys.path.insert(0, str(SCRIPT.parent))
    try:
        import sweep
    finally:
        sys.path.remove(str(SCRIPT.parent))
    return sweep


def test_sweep_numbers():
    # Flat and upright, B touches A along an edge (two contacts, 0.1 deep);
    # a little tilted it touches by a corner (one); deep in, the reference
    # face flips from A's to B's.
    needs_core()
    sweep = load_sweep()
    degrees, a, b, contacts, counts = sweep.sweep(181)
    assert counts[0] == 2 and counts[90] == 2 and counts[-1] == 2
    assert counts[20] == 1
    depth = sweep.deepest(contacts, counts)
    assert depth[0] == pytest.approx(-0.1, abs=1e-5)
    assert np.all(depth[counts > 0] <= 0)
    faces = sweep.reference_faces(a, b)
    assert faces[0].startswith("FaceA")
    first = sweep.flips(faces)[0]
    assert faces[first - 1].startswith("FaceA") and faces[first].startswith("FaceB")


def test_helpers():
    sweep = load_sweep()
    sep = np.array([[-0.1, -0.3], [-0.2, 5.0], [7.0, 7.0]], np.float32)  # past the count: junk
    contacts = np.zeros((3, 2), [("separation", "<f4")])
    contacts["separation"] = sep
    counts = np.array([2, 1, 0], np.int32)
    d = sweep.deepest(contacts, counts)
    assert d[0] == pytest.approx(-0.3) and d[1] == pytest.approx(-0.2) and np.isnan(d[2])
    assert list(sweep.flips(np.array(["FaceAY", "FaceAY", "FaceBX", "FaceBX", "FaceAY"]))) == [2, 4]
    assert list(sweep.flips(np.array([1, 1, 1]))) == []
