"""plain_sat on NumPy arrays: the generator of plain_sat.c, all pairs at once.

    counts, manifolds = plain_sat(a, b)

a and b are (N, 5) float32 rows [x, y, angle, width, height] (centre, angle in
radians, full extents); pair i is (a[i], b[i]). counts is int32 (N,),
manifolds a structured array of boxbed.manifold_dtype (N,), the C layout.

The steps are those of plain_sat.c (read its opening comment), in the same
order of operations in double precision, so that the two agree to the bit
(the sine and cosine too are worked out by the same steps, not taken from
NumPy or the C library, whose last bits differ). Instead of branches, each
step works out both choices for every pair and picks with np.where.
"""

import numpy as np

try:
    from boxbed import manifold_dtype
except ImportError:  # boxbed is not importable: the same layout, spelled out
    _point = np.dtype([("x", "<f4"), ("y", "<f4"), ("separation", "<f4"), ("feature", "<u4")])
    manifold_dtype = np.dtype([("count", "<i4"), ("nx", "<f4"), ("ny", "<f4"), ("points", _point, (2,))])

# B's face must have a separation above REL * A's + ABS * (the smallest half
# extent of the pair) to be the reference: A's face wins ties and near-ties.
REL = 0.98
ABS = 0.001

TWO_PI = 6.28318530717958647692
TWO_OVER_PI = 0.636619772367581343076
PI_2_HI = 1.57079632673412561417  # 33 significant bits: k * PI_2_HI is exact
PI_2_LO = 6.07710050650619224932e-11


def sine_cosine(angle):
    """plain_sat.c's sine_cosine: (sin, cos) of float32 angles, in float64."""
    x = np.asarray(angle, np.float32).astype(np.float64)
    x = np.where(np.abs(x) < 1e6, x, np.fmod(x, TWO_PI))
    k = np.rint(x * TWO_OVER_PI)
    r = (x - k * PI_2_HI) - k * PI_2_LO
    r2 = r * r
    s = r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (
        -1.0 / 39916800 + r2 * (1.0 / 6227020800 + r2 * (-1.0 / 1307674368000 + r2 * (1.0 / 355687428096000))))))))
    c = 1.0 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 * (
        1.0 / 479001600 + r2 * (-1.0 / 87178291200 + r2 * (1.0 / 20922789888000
                                                            + r2 * (-1.0 / 6402373705728000)))))))))
    quarter = np.where(k == k, k, 0).astype(np.int64) & 3
    sine = np.choose(quarter, [s, c, -s, -c])
    cosine = np.choose(quarter, [c, -s, -c, s])
    return sine, cosine


def _frame(boxes):
    """Centre, unit axes u and v, half extents: each an (N,) float64 array."""
    s, c = sine_cosine(boxes[:, 2])
    boxes = boxes.astype(np.float64)
    return dict(px=boxes[:, 0], py=boxes[:, 1], ux=c, uy=s, vx=-s, vy=c, hu=0.5 * boxes[:, 3],
                hv=0.5 * boxes[:, 4])


def _face_separation(dx, dy, ax, ay, h, o):
    along = np.abs(dx * ax + dy * ay)
    reach = o["hu"] * np.abs(ax * o["ux"] + ay * o["uy"]) + o["hv"] * np.abs(ax * o["vx"] + ay * o["vy"])
    return along - h - reach


def _pick(choose_b, a, b):
    """Each field of frame a or b, pair by pair."""
    return {k: np.where(choose_b, b[k], a[k]) for k in a}


def _feature_key(ref_is_b, ref_face, ref_side, inc_first, inc_second):
    ref = ref_face.astype(np.uint32) | ref_side.astype(np.uint32) << 8
    inc = inc_first.astype(np.uint32) | inc_second.astype(np.uint32) << 8
    return np.where(ref_is_b, inc | ref << 16, ref | inc << 16).astype(np.uint32)


def _clip(q, d0, d1, side):
    """plain_sat.c's clip_segment on every pair's segment q (a dict of arrays)."""
    x0, y0, x1, y1, k0, k1 = q["x0"], q["y0"], q["x1"], q["y1"], q["k0"], q["k1"]
    t = d0 / (d0 - d1)  # used only where d0 and d1 have strictly opposite signs
    cut0 = (d0 > 0) & k1 & (d1 < 0)
    nx0 = np.where(cut0, x0 + t * (x1 - x0), x0)
    ny0 = np.where(cut0, y0 + t * (y1 - y0), y0)
    nk0 = k0 & ~((d0 > 0) & ~cut0)
    # C moves point 0 first and cuts point 1 from the moved one; the two cuts
    # never happen together (d0 > 0 against d0 < 0), so the old point 0 serves.
    cut1 = (d1 > 0) & nk0 & (d0 < 0)
    nx1 = np.where(cut1, x0 + t * (x1 - x0), x1)
    ny1 = np.where(cut1, y0 + t * (y1 - y0), y1)
    nk1 = k1 & ~((d1 > 0) & ~cut1)
    return dict(x0=nx0, y0=ny0, x1=nx1, y1=ny1, k0=nk0, k1=nk1, s0=np.where(cut0, side, q["s0"]),
                s1=np.where(cut1, side, q["s1"]))


def plain_sat(a, b, *, slop=0.0):
    """Contacts of pairs (a[i], b[i]): (counts int32 (N,), manifolds of boxbed.manifold_dtype (N,)).
    A single row (5,) is one pair. slop is the option "slop=D" of the C version."""
    # Rows with NaN and infinities give no contacts, without warnings.
    with np.errstate(all="ignore"):
        return _plain_sat(a, b, slop)


def _plain_sat(a, b, slop):
    a, b = (np.atleast_2d(np.asarray(x, dtype=np.float32)) for x in (a, b))
    if a.ndim != 2 or a.shape[1] != 5 or a.shape != b.shape:
        raise ValueError(f"a and b must be (N, 5) arrays of the same N, not {a.shape} and {b.shape}")
    slop = float(slop)
    if not slop >= 0.0 or not np.isfinite(slop):
        raise ValueError(f"slop must be a number >= 0, not {slop}")
    n = len(a)
    fa, fb = _frame(a), _frame(b)
    dx, dy = fb["px"] - fa["px"], fb["py"] - fa["py"]
    sep_au = _face_separation(dx, dy, fa["ux"], fa["uy"], fa["hu"], fb)
    sep_av = _face_separation(dx, dy, fa["vx"], fa["vy"], fa["hv"], fb)
    sep_bu = _face_separation(dx, dy, fb["ux"], fb["uy"], fb["hu"], fa)
    sep_bv = _face_separation(dx, dy, fb["vx"], fb["vy"], fb["hv"], fa)
    # A row with NaN, an infinity or a negative extent is no box: it touches nothing.
    boxes = np.isfinite(a).all(axis=1) & np.isfinite(b).all(axis=1) & (a[:, 3:5] >= 0).all(axis=1) & (
        b[:, 3:5] >= 0).all(axis=1)
    touching = boxes & (sep_au <= slop) & (sep_av <= slop) & (sep_bu <= slop) & (sep_bv <= slop)

    a_on_v, b_on_v = sep_av > sep_au, sep_bv > sep_bu
    sep_a = np.where(a_on_v, sep_av, sep_au)
    sep_b = np.where(b_on_v, sep_bv, sep_bu)
    h_min = np.fmin(np.fmin(fa["hu"], fa["hv"]), np.fmin(fb["hu"], fb["hv"]))
    ref_is_b = sep_b > REL * sep_a + ABS * h_min
    r, inc = _pick(ref_is_b, fa, fb), _pick(ref_is_b, fb, fa)
    ref_on_u = ~np.where(ref_is_b, b_on_v, a_on_v)
    ax = np.where(ref_on_u, r["ux"], r["vx"])
    ay = np.where(ref_on_u, r["uy"], r["vy"])

    towards_b = dx * ax + dy * ay > 0
    nx, ny = np.where(towards_b, ax, -ax), np.where(towards_b, ay, -ay)
    fx, fy = np.where(ref_is_b, -nx, nx), np.where(ref_is_b, -ny, ny)
    front = (fx * r["px"] + fy * r["py"]) + np.where(ref_on_u, r["hu"], r["hv"])
    ref_face = np.where(ref_on_u, np.where(fx * r["ux"] + fy * r["uy"] > 0, 4, 2),
                        np.where(fx * r["vx"] + fy * r["vy"] > 0, 1, 3))
    tx, ty = np.where(ref_on_u, r["vx"], r["ux"]), np.where(ref_on_u, r["vy"], r["uy"])
    ht = np.where(ref_on_u, r["hv"], r["hu"])
    mid = tx * r["px"] + ty * r["py"]
    neg_side, pos_side = np.where(ref_on_u, 3, 2), np.where(ref_on_u, 1, 4)

    eu = fx * inc["ux"] + fy * inc["uy"]
    ev = fx * inc["vx"] + fy * inc["vy"]
    inc_face = np.where(np.abs(eu) > np.abs(ev), np.where(eu > 0, 2, 4), np.where(ev > 0, 3, 1))
    # The incident face's corners as signs of the half extents, by face 1..4.
    su0, sv0 = np.array([0, 1, -1, -1, 1.0])[inc_face], np.array([0, 1, 1, -1, -1.0])[inc_face]
    su1, sv1 = np.array([0, -1, -1, 1, 1.0])[inc_face], np.array([0, 1, -1, -1, 1.0])[inc_face]
    zero = np.zeros(n, np.int64)
    corner_key = (_feature_key(ref_is_b, ref_face, zero, np.where(inc_face == 1, 4, inc_face - 1), inc_face),
                  _feature_key(ref_is_b, ref_face, zero, inc_face, np.where(inc_face == 4, 1, inc_face + 1)))
    q = dict(x0=(inc["px"] + (su0 * inc["hu"]) * inc["ux"]) + (sv0 * inc["hv"]) * inc["vx"],
             y0=(inc["py"] + (su0 * inc["hu"]) * inc["uy"]) + (sv0 * inc["hv"]) * inc["vy"],
             x1=(inc["px"] + (su1 * inc["hu"]) * inc["ux"]) + (sv1 * inc["hv"]) * inc["vx"],
             y1=(inc["py"] + (su1 * inc["hu"]) * inc["uy"]) + (sv1 * inc["hv"]) * inc["vy"],
             k0=np.ones(n, bool), k1=np.ones(n, bool), s0=np.zeros(n, np.int64), s1=np.zeros(n, np.int64))

    corners = (q["x0"], q["y0"], q["x1"], q["y1"])

    t0 = (tx * q["x0"] + ty * q["y0"]) - mid
    t1 = (tx * q["x1"] + ty * q["y1"]) - mid
    q = _clip(q, -t0 - ht, -t1 - ht, neg_side)
    t0 = (tx * q["x0"] + ty * q["y0"]) - mid
    t1 = (tx * q["x1"] + ty * q["y1"]) - mid
    q = _clip(q, t0 - ht, t1 - ht, pos_side)

    out = np.zeros(n, manifold_dtype)
    points = out["points"]
    count = np.zeros(n, np.int32)
    for i, (x, y, kept, side) in enumerate([(q["x0"], q["y0"], q["k0"], q["s0"]),
                                             (q["x1"], q["y1"], q["k1"], q["s1"])]):
        sep = (fx * x + fy * y) - front
        use = touching & kept & (sep <= slop)
        key = np.where(side != 0, _feature_key(ref_is_b, ref_face, side, inc_face, zero), corner_key[i])
        # Each kept point goes to the next free slot: point 1 to slot 0 when
        # point 0 was not kept.
        rows = np.nonzero(use)[0]
        slots = count[rows]
        points["x"][rows, slots] = x[rows]
        points["y"][rows, slots] = y[rows]
        points["separation"][rows, slots] = sep[rows]
        points["feature"][rows, slots] = key[rows]
        count += use
    # No point left although the boxes overlap: the deepest corner of the
    # incident face (plain_sat.c says why).
    sep0 = (fx * corners[0] + fy * corners[1]) - front
    sep1 = (fx * corners[2] + fy * corners[3]) - front
    second = sep1 < sep0
    sep = np.where(second, sep1, sep0)
    rows = np.nonzero(touching & (count == 0) & (sep <= slop))[0]
    key = np.where(second, corner_key[1], corner_key[0])
    points["x"][rows, 0] = np.where(second, corners[2], corners[0])[rows]
    points["y"][rows, 0] = np.where(second, corners[3], corners[1])[rows]
    points["separation"][rows, 0] = sep[rows]
    points["feature"][rows, 0] = key[rows]
    count[rows] = 1
    out["count"] = count
    out["nx"] = np.where(count > 0, nx, 0.0)
    out["ny"] = np.where(count > 0, ny, 0.0)
    return count, out
