"""boxbed.point_dtype and boxbed.manifold_dtype lie as boxbed_point and
boxbed_manifold of <boxbed/contender.h> do: 44 bytes, little-endian."""

import numpy as np

import boxbed


def offsets(dtype):
    return {name: dtype.fields[name][1] for name in dtype.names}


def test_point_layout():
    p = boxbed.point_dtype
    assert p.itemsize == 16
    assert offsets(p) == {"x": 0, "y": 4, "separation": 8, "feature": 12}
    assert [p[n].str for n in p.names] == ["<f4", "<f4", "<f4", "<u4"]


def test_manifold_layout():
    m = boxbed.manifold_dtype
    assert m.itemsize == 44
    assert offsets(m) == {"count": 0, "nx": 4, "ny": 8, "points": 12}
    assert [m[n].str for n in ("count", "nx", "ny")] == ["<i4", "<f4", "<f4"]
    assert m["points"].shape == (2,) and m["points"].base == boxbed.point_dtype


def test_bytes_land_in_their_fields():
    # The second point's feature is the last four bytes; the first point's
    # separation is bytes 20 to 23.
    raw = bytearray(44)
    raw[0:4] = np.int32(2).tobytes()
    raw[20:24] = np.float32(-0.25).tobytes()
    raw[40:44] = np.uint32(0x04030201).tobytes()
    m = np.frombuffer(bytes(raw), boxbed.manifold_dtype)[0]
    assert m["count"] == 2
    assert m["points"][0]["separation"] == np.float32(-0.25)
    assert m["points"][1]["feature"] == 0x04030201
    assert np.zeros(3, boxbed.manifold_dtype).nbytes == 132  # packed: no padding between manifolds
