"""The example contenders examples/contender/plain_sat.c and its NumPy twin
plain_sat.py: built with the README's one line, loaded as the lab loads them,
they agree with each other, miss no overlapping pair and invent none."""

import ctypes
import functools
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import boxbed

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples" / "contender"
# The README's line, run from the top of the tree.
BUILD_LINE = "cc -std=c99 -O2 -shared -fPIC -I src examples/contender/plain_sat.c -o {out} -lm"
WARNINGS = ["-Wall", "-Wextra", "-pedantic", "-Werror"]


COLLIDE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p,
                           ctypes.c_void_p)


class Contender(ctypes.Structure):
    _fields_ = [
        ("abi", ctypes.c_uint32),
        ("name", ctypes.c_char_p),
        ("description", ctypes.c_char_p),
        ("flags", ctypes.c_uint32),
        ("create", ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_char_p)),
        ("destroy", ctypes.CFUNCTYPE(None, ctypes.c_void_p)),
        ("collide", COLLIDE),
        ("last_error", ctypes.CFUNCTYPE(ctypes.c_char_p, ctypes.c_void_p)),
    ]


def build(out, extra=()):
    cmd = BUILD_LINE.format(out=out).split() + list(extra)
    return subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True)


@pytest.fixture(scope="module")
def library(tmp_path_factory):
    if shutil.which("cc") is None:
        pytest.skip("no C compiler (cc)")
    out = tmp_path_factory.mktemp("plain_sat") / "plain_sat.so"
    r = build(out)
    assert r.returncode == 0, r.stderr
    assert r.stderr == ""
    lib = ctypes.CDLL(str(out))
    lib.boxbed_contender_v1.restype = ctypes.POINTER(Contender)
    return lib.boxbed_contender_v1().contents


class Instance:
    """One created contender, destroyed at the end of the `with`."""

    def __init__(self, contender, options=None):
        self.c = contender
        self.self = contender.create(options)
        assert self.self, contender.last_error(None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.c.destroy(self.self)

    def collide(self, a, b):
        a = np.ascontiguousarray(a, np.float32)
        b = np.ascontiguousarray(b, np.float32)
        out = np.frombuffer(np.full(len(a) * 44, 0xAB, np.uint8).tobytes(), boxbed.manifold_dtype).copy()
        # At most 256 pairs a call, as the lab hands them over.
        for start in range(0, len(a), 256):
            end = min(start + 256, len(a))
            rc = self.c.collide(self.self, end - start, a[start:end].ctypes.data, b[start:end].ctypes.data,
                                out[start:end].ctypes.data)
            assert rc == 0, self.c.last_error(self.self)
        return out




# ---- pairs ----

def rows(x, y, angle, w, h):
    return np.stack(np.broadcast_arrays(*[np.asarray(v, np.float64) for v in (x, y, angle, w, h)]),
                    axis=-1).astype(np.float32)


EXACT_ANGLES = np.array([0, np.pi / 2, np.pi / 4, np.pi, -np.pi / 2, 3 * np.pi / 4, -np.pi], np.float32)


@functools.lru_cache(maxsize=None)
def populations(n, seed=5):
    """Pairs of many kinds, n of each kind: (name, a, b). Made once: not to be changed."""
    rng = np.random.default_rng(seed)
    u = rng.uniform

    def angles(k):
        # Half random, half exact angles.
        return np.where(rng.random(k) < 0.5, u(-np.pi, np.pi, k), rng.choice(EXACT_ANGLES, k))

    def sizes(k, lo, hi):
        return np.exp(u(np.log(lo), np.log(hi), (k, 2)))

    out = []
    s = sizes(n, 0.2, 5)
    t = sizes(n, 0.2, 5)
    out.append(("random", rows(0, 0, angles(n), s[:, 0], s[:, 1]),
                rows(u(-4, 4, n), u(-4, 4, n), angles(n), t[:, 0], t[:, 1])))

    # A small box near a big one's outline: its centre on the outline, moved
    # by up to its own size; 10 to 1000 times smaller.
    big = sizes(n, 1, 10)
    small = big.min(axis=1, keepdims=True) / np.exp(u(np.log(10), np.log(1000), (n, 1))) * u(0.5, 2, (n, 2))
    side = rng.integers(0, 4, n)
    along = u(-0.5, 0.5, n)
    corner = rng.random(n) < 0.3
    along = np.where(corner, np.sign(along) * 0.5, along)
    lx = np.where(side < 2, np.where(side == 0, 0.5, -0.5), along) * big[:, 0]
    ly = np.where(side < 2, along, np.where(side == 2, 0.5, -0.5)) * big[:, 1]
    lx += u(-1, 1, n) * small.max(axis=1)
    ly += u(-1, 1, n) * small.max(axis=1)
    ang = angles(n)
    c, s_ = np.cos(ang), np.sin(ang)
    cx, cy = u(-3, 3, n), u(-3, 3, n)
    big_rows = rows(cx, cy, ang, big[:, 0], big[:, 1])
    small_rows = rows(cx + c * lx - s_ * ly, cy + s_ * lx + c * ly, angles(n), small[:, 0], small[:, 1])
    swap = rng.random(n) < 0.5
    out.append(("small by big", np.where(swap[:, None], small_rows, big_rows),
                np.where(swap[:, None], big_rows, small_rows)))

    # Touching, or nearly: B's corner or face put against A's face, then
    # moved along the normal by up to 1e-3 of the smaller size either way.
    sa, sb = sizes(n, 0.2, 5), sizes(n, 0.2, 5)
    aa = angles(n)
    rel = np.where(rng.random(n) < 0.5, 0.0, u(-np.pi, np.pi, n))
    ab = aa + rel
    cr, sr = np.abs(np.cos(rel)), np.abs(np.sin(rel))
    reach = 0.5 * (sb[:, 0] * cr + sb[:, 1] * sr)
    gap = u(-1e-3, 1e-3, n) * np.minimum(sa.min(axis=1), sb.min(axis=1))
    off = 0.5 * sa[:, 0] + reach + gap
    slide = u(-0.5, 0.5, n) * sa[:, 1]
    ca, sa_ = np.cos(aa), np.sin(aa)
    cx, cy = u(-3, 3, n), u(-3, 3, n)
    out.append(("touching", rows(cx, cy, aa, sa[:, 0], sa[:, 1]),
                rows(cx + ca * off - sa_ * slide, cy + sa_ * off + ca * slide, ab, sb[:, 0], sb[:, 1])))

    # Far from the origin: the random kind moved by 1e3 to 1e5.
    name, a, b = out[0]
    shift = np.exp(u(np.log(1e3), np.log(1e5), (n, 2))) * rng.choice([-1, 1], (n, 2))
    a, b = a.astype(np.float64), b.astype(np.float64)
    a[:, :2] += shift
    b[:, :2] += shift
    out.append(("far away", a.astype(np.float32), b.astype(np.float32)))

    # Exact angles only, on whole and half units: edges and corners that line up.
    sa, sb = rng.integers(1, 5, (n, 2)), rng.integers(1, 5, (n, 2))
    out.append(("lined up", rows(0, 0, rng.choice(EXACT_ANGLES, n), sa[:, 0], sa[:, 1]),
                rows(rng.integers(-8, 9, n) / 2, rng.integers(-8, 9, n) / 2, rng.choice(EXACT_ANGLES, n),
                     sb[:, 0], sb[:, 1])))

    # Thin slivers across each other and boxes inside boxes.
    sa, sb = sizes(n, 0.01, 10), sizes(n, 0.01, 10)
    out.append(("slivers and nests", rows(0, 0, angles(n), sa[:, 0], sa[:, 1]),
                rows(u(-1, 1, n), u(-1, 1, n), angles(n), sb[:, 0], sb[:, 1])))
    return out


def truth(a, b):
    """Worked out from the corners in double: the largest separation over the
    eight outward face normals (negative: the least overlap), the distance
    between the outlines, and the smallest side of the pair."""
    ca, cb = truth_corners(a), truth_corners(b)

    def beyond(p, q):
        # For each edge of polygon p (counter-clockwise), how far all of q
        # lies outside it.
        e = np.roll(p, -1, axis=1) - p
        n = np.stack([e[..., 1], -e[..., 0]], axis=-1)
        length = np.linalg.norm(n, axis=-1, keepdims=True)
        n /= np.maximum(length, 1e-300)
        proj = np.einsum("nkd,njd->nkj", n, q) - np.einsum("nkd,nkd->nk", n, p)[..., None]
        # A box of no extent has no faces to separate along.
        return np.where(length[..., 0] > 0, proj.min(axis=2), -np.inf).max(axis=1)

    sep = np.maximum(beyond(ca, cb), beyond(cb, ca))

    def point_segment(p, s0, s1):
        d = s1 - s0
        t = np.clip(np.einsum("...d,...d", p - s0, d) / np.maximum(np.einsum("...d,...d", d, d), 1e-300), 0, 1)
        return np.linalg.norm(p - (s0 + t[..., None] * d), axis=-1)

    def corner_to_edges(p, q):
        return point_segment(p[:, :, None, :], q[:, None, :, :], np.roll(q, -1, axis=1)[:, None, :, :]).min(
            axis=(1, 2))

    distance = np.minimum(corner_to_edges(ca, cb), corner_to_edges(cb, ca))
    size = np.minimum(a[:, 3:5].min(axis=1), b[:, 3:5].min(axis=1)).astype(np.float64)
    return sep, distance, size


def truth_corners(r):
    r = r.astype(np.float64)
    c, s = np.cos(r[:, 2]), np.sin(r[:, 2])
    lx = np.array([1, -1, -1, 1]) * 0.5 * r[:, 3:4]
    ly = np.array([1, 1, -1, -1]) * 0.5 * r[:, 4:5]
    return np.stack([r[:, 0:1] + c[:, None] * lx - s[:, None] * ly,
                     r[:, 1:2] + s[:, None] * lx + c[:, None] * ly], axis=-1)


def outline_distance(p, corners):
    """How far each point p[i] lies from the outline of box i."""
    s0, s1 = corners, np.roll(corners, -1, axis=1)
    d = s1 - s0
    q = p[:, None, :] - s0
    t = np.clip(np.einsum("nkd,nkd->nk", q, d) / np.maximum(np.einsum("nkd,nkd->nk", d, d), 1e-300), 0, 1)
    return np.linalg.norm(q - t[..., None] * d, axis=-1).min(axis=1)


def check_misses_nothing(name, a, b, m):
    """Contacts for every pair that overlaps by more than 1e-3 of its smallest
    side, none for a pair farther apart than that."""
    sep, distance, size = truth(a, b)
    overlapping = sep < -1e-3 * size
    apart = (sep > 0) & (distance > 1e-3 * size)
    missed = np.nonzero(overlapping & (m["count"] == 0))[0]
    assert missed.size == 0, f"{name}: {missed.size} overlapping pairs without contacts, e.g. {a[missed[0]]} " \
                             f"{b[missed[0]]}"
    invented = np.nonzero(apart & (m["count"] > 0))[0]
    assert invented.size == 0, f"{name}: {invented.size} pairs apart with contacts, e.g. {a[invented[0]]} " \
                               f"{b[invented[0]]}"


def check_contacts_meaningful(a, b, m):
    """Every contact lies on the outline of one box, and its separation is how
    far it lies beyond the other box along the normal."""
    ca, cb = truth_corners(a), truth_corners(b)
    n = np.stack([m["nx"], m["ny"]], axis=-1).astype(np.float64)
    used = m["count"] > 0
    assert np.allclose(np.linalg.norm(n[used], axis=1), 1, atol=1e-6)
    scale = (np.abs(np.concatenate([a[:, :2], b[:, :2]], axis=1)).max(axis=1)
             + np.concatenate([a[:, 3:5], b[:, 3:5]], axis=1).max(axis=1)).astype(np.float64)
    for k in range(2):
        i = np.nonzero(m["count"] > k)[0]
        p = np.stack([m["points"]["x"][i, k], m["points"]["y"][i, k]], axis=-1).astype(np.float64)
        sep = m["points"]["separation"][i, k].astype(np.float64)
        tol = 1e-6 * scale[i]
        on_a = outline_distance(p, ca[i]) <= tol
        on_b = outline_distance(p, cb[i]) <= tol
        # A point of B lies sep beyond A's farthest corner along n; a point of
        # A lies sep beyond B's nearest corner against n.
        along = np.einsum("nd,nd->n", n[i], p)
        beyond_a = along - np.einsum("nd,nkd->nk", n[i], ca[i]).max(axis=1)
        beyond_b = np.einsum("nd,nkd->nk", n[i], cb[i]).min(axis=1) - along
        good = (on_b & (np.abs(sep - beyond_a) <= tol)) | (on_a & (np.abs(sep - beyond_b) <= tol))
        bad = np.nonzero(~good)[0]
        assert bad.size == 0, f"contact {k} of {a[i[bad[0]]]} {b[i[bad[0]]]}: {m[i[bad[0]]]}"


# ---- the tests ----

def test_manifold_reads_the_c_layout(library):
    # A manifold written by C, read through boxbed.manifold_dtype: every field
    # lands where the C struct has it.
    with Instance(library) as c:
        m = c.collide(rows(0, 0, 0, 2, 2)[None], rows(1.5, 0, 0, 2, 2)[None])
    assert m.dtype.itemsize == 44
    raw = m.tobytes()
    assert np.frombuffer(raw[0:4], "<i4")[0] == m["count"][0] == 2
    assert np.frombuffer(raw[12:16], "<f4")[0] == m["points"]["x"][0, 0] == 0.5
    assert np.frombuffer(raw[36:40], "<f4")[0] == m["points"]["separation"][0, 1] == -0.5


def test_builds_without_warnings(library, tmp_path):
    r = build(tmp_path / "strict.so", WARNINGS)
    assert r.returncode == 0 and r.stderr == "", r.stderr


def test_describes_itself(library):
    assert library.abi == 1
    assert library.name == b"plain_sat"
    assert library.description and b"\n" not in library.description
    assert library.flags == 1  # BOXBED_GIVES_FEATURES


@pytest.mark.parametrize("options", [None, b"", b"slop=0", b"slop=0.01", b"slop=1e-3"])
def test_options_accepted(library, options):
    with Instance(library, options) as c:
        m = c.collide(rows(0, 0, 0, 2, 2)[None], rows(2.005, 0, 0, 2, 2)[None])
    # 0.005 apart: contacts with a slop of 0.01 only.
    assert m["count"][0] == (2 if options == b"slop=0.01" else 0)


@pytest.mark.parametrize("options", [b"slop=-1", b"slop=", b"slop=abc", b"slop=0.01x", b"slop=nan", b"slop=inf",
                                     b"speed=3", b" slop=1", b"slop"])
def test_options_refused(library, options):
    assert library.create(options) is None
    error = library.last_error(None)
    assert error and error.startswith(b"plain_sat: ")


def test_collide_errors(library):
    with Instance(library) as c:
        assert library.collide(c.self, 0, None, None, None) == 0
        assert library.collide(c.self, 1, None, None, None) != 0
        assert b"NULL" in library.last_error(c.self)


@pytest.mark.parametrize("a,b,slop", [
    (np.zeros((3, 4)), np.zeros((3, 4)), 0.0),  # four columns
    (np.zeros((3, 5)), np.zeros((2, 5)), 0.0),  # a different number of rows
    (np.zeros((2, 5)), np.zeros((2, 5)), -1.0),
    (np.zeros((2, 5)), np.zeros((2, 5)), np.nan),
], ids=["columns", "rows", "negative slop", "NaN slop"])
def test_twin_refuses(twin, a, b, slop):
    with pytest.raises(ValueError):
        twin(a, b, slop=slop)


def test_twin_takes_one_row(twin):
    counts, m = twin(rows(0, 0, 0, 2, 2), rows(1.5, 0, 0, 2, 2))
    assert counts.tolist() == [2] and m.shape == (1,) and m.dtype == boxbed.manifold_dtype


# Pairs worked out by hand: (a, b, normal, [(x, y, separation, key)]).
# key bytes: A's two edges, then B's; on the reference box its face and the
# side edge that cut the point, on the incident box a corner's two edges or
# the incident face alone.
HAND = {
    "faces side by side": (rows(0, 0, 0, 2, 2), rows(1.5, 0, 0, 2, 2), (1, 0),
                           [(0.5, 1, -0.5, 0x02010004), (0.5, -1, -0.5, 0x03020004)]),
    "one corner cut off": (rows(0, 0, 0, 4, 2), rows(2.5, 0.5, 0, 2, 2), (1, 0),
                           [(1.5, 1, -0.5, 0x00020104), (1.5, -0.5, -0.5, 0x03020004)]),
    "B's face, one corner of A": (rows(0, 0, 0.5, 2, 2), rows(0, 2.2, 0, 10, 2), (0, 1),
                                  [(0.39815702, 1.35700810, -0.15700810, 0x00030104)]),
    "apart": (rows(0, 0, 0, 2, 2), rows(3, 0, 0, 2, 2), None, []),
    # Rows that are no boxes touch nothing.
    "NaN": (rows(0, 0, np.nan, 2, 2), rows(0, 0, 0, 2, 2), None, []),
    "infinite": (rows(np.inf, 0, 0, 2, 2), rows(0, 0, 0, 2, 2), None, []),
    "infinitely wide": (rows(0, 0, 0, 2, 2), rows(0, 0, 0.3, np.inf, 1), None, []),
    "negative extent": (rows(0, 0, 0, 2, 2), rows(0.5, 0, 0, -1, 1), None, []),
}


@pytest.mark.parametrize("case", HAND)
def test_hand_cases(library, twin, case):
    a, b, normal, points = HAND[case]
    with Instance(library) as c:
        m_c = c.collide(a[None], b[None])
    _, m_py = twin(a[None], b[None])
    for m in (m_c[0], m_py[0]):
        assert m["count"] == len(points)
        if normal is None:
            assert m.tobytes() == bytes(44)
            continue
        assert np.allclose([m["nx"], m["ny"]], normal, atol=1e-7)
        for got, (x, y, sep, key) in zip(m["points"], points):
            assert np.allclose([got["x"], got["y"], got["separation"]], [x, y, sep], atol=1e-6)
            assert got["feature"] == key, hex(int(got["feature"]))


@pytest.mark.parametrize("case", [k for k, v in HAND.items() if v[3]])
def test_hand_cases_nudged_keep_their_keys(library, case):
    # Along x only: "faces side by side" has B's corners on the side lines.
    a, b, _, points = HAND[case]
    nudged = b + np.array([1e-3, 0, 0, 0, 0], np.float32)
    with Instance(library) as c:
        m = c.collide(a[None], nudged[None])[0]
    assert m["points"]["feature"][:m["count"]].tolist() == [key for *_, key in points]


@pytest.mark.parametrize("slop", [0.0, 0.01])
def test_twins_agree_to_the_bit(library, twin, slop):
    a, b = (np.concatenate(x) for x in zip(*[(k[1], k[2]) for k in populations(500, seed=11)]))
    with Instance(library, f"slop={slop}".encode()) as c:
        m_c = c.collide(a, b)
    counts, m_py = twin(a, b, slop=slop)
    assert np.array_equal(counts, m_py["count"])
    same = m_c.view(np.uint8).reshape(-1, 44) == m_py.view(np.uint8).reshape(-1, 44)
    bad = np.nonzero(~same.all(axis=1))[0]
    assert bad.size == 0, f"{bad.size} pairs differ, e.g. {a[bad[0]]} {b[bad[0]]}: {m_c[bad[0]]} {m_py[bad[0]]}"
    assert (counts > 0).sum() > len(a) // 4  # the pairs touch often enough to compare contacts


@pytest.mark.parametrize("kind", range(6), ids=[k[0] for k in populations(1)])
def test_misses_nothing_and_invents_nothing(library, twin, kind):
    name, a, b = populations(2000, seed=29)[kind]
    with Instance(library) as c:
        m_c = c.collide(a, b)
    _, m_py = twin(a, b)
    check_misses_nothing(name, a, b, m_c)
    check_misses_nothing(name, a, b, m_py)
    check_contacts_meaningful(a, b, m_c)


def test_hard_cases(library, twin):
    # Pairs that trip face choice and clipping: small boxes at a big one's
    # corners, corners just into a face, exact right angles with tying faces,
    # far from the origin, slivers, nests, zero extents. Each overlaps.
    a = np.stack([
        rows(-0.8670608, 6.4265308, 1.5707964, 0.009415941, 0.011794548),   # tiny at a corner
        rows(-1.0660747, -1.8979712, 1.659804, 0.0016570728, 0.0021276334),
        rows(0.2649006, 0.018682225, 0.7853982, 0.0070696524, 0.006399385),
        rows(0, 0, 1.5707964, 4, 4),                                         # faces tie
        rows(0, 0, 1.5707964, 2, 1),
        rows(0, 0, 3.1415927, 3, 3),
        rows(-0.13109238, 0.92165947, 2.3561945, 0.7462771, 4.31626),         # corner just in
        rows(-0.29321852, -1.8967562, 2.4712355, 3.5262253, 0.35886523),
        rows(1e5, -1e5, 0.3, 1, 1),                                          # far out
        rows(0, 0, 0.01, 1000, 0.01),                                        # slivers crossed
        rows(0, 0, 0.2, 10, 10),                                             # a nest
        rows(0, 0, 0, 2, 2),                                                 # a point inside
        rows(0, 0, 0, 2, 2),                                                 # one centre
    ])
    b = np.stack([
        rows(-2.724768, 1.1129407, 2.1725438, 6.6718264, 9.07175),
        rows(0.64175129, -2.8188295, 0.7853982, 1.1143181, 3.7163196),
        rows(1.4978578, 2.2988493, -1.5707964, 4.5637355, 2.4579096),
        rows(-0.5, 0, 0, 2, 1),
        rows(0, 0, 1.5707964, 1, 2),
        rows(1, -0.5, 1.5707964, 4, 4),
        rows(-2.3425109, 1.1413889, 3.164668, 0.7753128, 2.9836748),
        rows(-2.0462077, -0.69924045, 0.148102, 0.44278196, 0.55736113),
        rows(1e5 + 0.9, -1e5 + 0.2, 1.1, 1, 1),
        rows(0.3, 0.1, 1.5607964, 1000, 0.01),
        rows(1, -2, 2.5, 1, 3),
        rows(0.5, 0.25, 0, 0, 0),
        rows(0, 0, 0.7853982, 1, 1),
    ])
    sep, _, _ = truth(a, b)
    assert np.all(sep < 0)
    with Instance(library) as c:
        m_c = c.collide(a, b)
    counts, m_py = twin(a, b)
    assert np.all(m_c["count"] > 0), np.nonzero(m_c["count"] == 0)[0]
    assert m_c.tobytes() == m_py.tobytes()
    check_contacts_meaningful(a, b, m_c)


def test_keys_stay_while_the_same_features_touch(library):
    # B nudged by a hundredth of its size and turned a little keeps touching
    # with the same corners and cuts; the keys are never 0 and differ within
    # a manifold.
    rng = np.random.default_rng(3)
    name, a, b = populations(3000, seed=7)[0]
    nudged = b.copy()
    nudged[:, 0:2] += rng.uniform(-0.01, 0.01, (len(b), 2)).astype(np.float32) * b[:, 3:4]
    nudged[:, 2] += rng.uniform(-0.001, 0.001, len(b)).astype(np.float32)
    with Instance(library) as c:
        m0, m1 = c.collide(a, b), c.collide(a, nudged)
    for m in (m0, m1):
        f = m["points"]["feature"]
        assert np.all(f[m["count"] >= 1, 0] != 0) and np.all(f[m["count"] == 2, 1] != 0)
        assert np.all(f[m["count"] == 2, 0] != f[m["count"] == 2, 1])
    # The same reference face and the same points before and after: the same keys.
    both = (m0["count"] == 2) & (m1["count"] == 2)
    same_face = both & (np.sign(m0["nx"]) == np.sign(m1["nx"])) & (np.sign(m0["ny"]) == np.sign(m1["ny"]))
    assert same_face.sum() > 100
    changed = same_face & np.any(m0["points"]["feature"] != m1["points"]["feature"], axis=1)
    # A key may change only where a corner crossed a side line in the nudge.
    assert changed.sum() < 0.05 * same_face.sum(), (changed.sum(), same_face.sum())
