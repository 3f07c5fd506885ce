"""A pair of boxes drawn on a matplotlib Axes the way the inspector draws it:
its colours, its edge numbers, y growing downward.

Only this module needs matplotlib, and it imports none of it itself: the
caller hands over the Axes.
"""

import math
import sys
import types

import numpy as np

# The inspector's palette (InspectPalette.hpp).
BACKGROUND = "#12161c"
BOX_FILL = ("#22467a", "#6e421b")  # A blue, B brown
BOX_OVERLAP = "#48444a"  # opaque, so that the overlap reads the same as in the inspector
BOX_OUTLINE = ("#9cc4ff", "#ffc38a")
REFERENCE = "#00e5ff"
SIDE_LINE = "#d0d0d0"
CONTACT = "#ffe600"
NORMAL = "#ffffff"
TEXT = "#f2f2f2"
HALO = "#000000"
LABEL_BACK = (0.0, 0.0, 0.0, 200 / 255)

_CONTACT_FIELDS = ("position", "normal", "separation", "feature")


def _box(name, row):
    arr = np.asarray(row)
    if arr.shape != (5,) or arr.dtype not in (np.float32, np.float64):
        raise ValueError(
            f"{name}: expected one box, shape (5,) float32 [x, y, angle, width, height]; "
            f"got shape {arr.shape} {arr.dtype}")
    # Rounded to single as the core stores it, then drawn in double.
    return arr.astype(np.float32).astype(np.float64)


def _contacts(contacts):
    arr = np.asarray(contacts)
    names = arr.dtype.names or ()
    if arr.ndim != 1 or any(f not in names for f in _CONTACT_FIELDS):
        raise ValueError(
            "contacts: expected a 1-D structured array with the fields "
            f"{', '.join(_CONTACT_FIELDS)}; got shape {arr.shape} {arr.dtype}")
    return arr


def corners(box):
    """The four corners of a box row in world coordinates, in the order
    (hx, hy), (-hx, hy), (-hx, -hy), (hx, -hy) of its own frame, so that edge
    k (1 to 4) runs from corner k-1 to corner k mod 4."""
    x, y, angle, w, h = (float(v) for v in box)
    hx, hy = 0.5 * abs(w), 0.5 * abs(h)
    c, s = math.cos(angle), math.sin(angle)
    local = np.array([[hx, hy], [-hx, hy], [-hx, -hy], [hx, -hy]])
    rot = np.array([[c, -s], [s, c]])
    return local @ rot.T + np.array([x, y])


def _area(p):
    x, y = p[:, 0], p[:, 1]
    return 0.5 * abs(float(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1))))


def _overlap(p, q):
    """p clipped to the convex polygon q (both counter-clockwise in their own
    frame's sense, which a rotation keeps): the region both boxes cover."""
    out = [tuple(v) for v in p]
    for i in range(len(q)):
        s, e = q[i], q[(i + 1) % len(q)]
        ex, ey = e[0] - s[0], e[1] - s[1]

        def side(v):
            return ex * (v[1] - s[1]) - ey * (v[0] - s[0])

        pts, out = out, []
        for j in range(len(pts)):
            cur, prev = pts[j], pts[j - 1]
            dc, dp = side(cur), side(prev)
            if dc >= 0:
                if dp < 0:
                    t = dp / (dp - dc)
                    out.append((prev[0] + t * (cur[0] - prev[0]), prev[1] + t * (cur[1] - prev[1])))
                out.append(cur)
            elif dp >= 0:
                t = dp / (dp - dc)
                out.append((prev[0] + t * (cur[0] - prev[0]), prev[1] + t * (cur[1] - prev[1])))
        if not out:
            break
    return np.array(out) if len(out) >= 3 else None


def reference_face_ends(ref):
    """The reference face's two ends, from a `boxbed.reference` result, or
    None when no face was chosen (the boxes are apart). The face lies on
    dot(front_normal, p) = front, between the side lines
    dot(-side_normal, p) = neg and dot(side_normal, p) = pos, where
    side_offsets = (neg, pos)."""
    if ref.get("axis", "none") in ("none", 0):
        return None
    fn = np.asarray(ref["front_normal"], dtype=np.float64)
    sn = np.asarray(ref["side_normal"], dtype=np.float64)
    f = float(ref["front"])
    neg, pos = (float(v) for v in ref["side_offsets"])
    return np.array([fn * f - sn * neg, fn * f + sn * pos])


def _reference(a, b):
    # The face the generator chose; without the extension (matplotlib alone)
    # the picture simply has no reference face.
    try:
        from . import reference
    except ImportError:
        return None
    return reference(a.astype(np.float32), b.astype(np.float32))


def _collide(a, b):
    try:
        from . import collide
    except ImportError:
        return None
    return collide(a.astype(np.float32), b.astype(np.float32))


def _finite(*arrays):
    return all(np.all(np.isfinite(np.asarray(v, dtype=np.float64))) for v in arrays)


def plot(ax, a, b, contacts=None, *, labels=True):
    """Draws boxes a and b (rows [x, y, angle, width, height]), their edge
    numbers (when `labels`), the contacts with their normals, and the
    reference face the generator chose, on the matplotlib Axes `ax`, with y
    growing downward as in the test bed. `contacts` None means the core's
    contacts for the pair (`boxbed.collide(a, b)`); pass an empty array for
    none. Returns `ax`."""
    a, b = _box("a", a), _box("b", b)
    if contacts is None:
        contacts = _collide(a, b)
    if contacts is not None:
        contacts = _contacts(contacts)

    ax.set_facecolor(BACKGROUND)
    ax.set_aspect("equal", adjustable="datalim")
    if not ax.yaxis_inverted():
        ax.invert_yaxis()

    boxes = [a, b]
    outlines = [corners(box) if _finite(box) else None for box in boxes]
    # A scale for marks that should not depend on the data's units.
    sizes = [max(abs(box[3]), abs(box[4])) for box, o in zip(boxes, outlines) if o is not None]
    scale = max([s for s in sizes if s > 0], default=1.0)

    for k, poly in enumerate(outlines):
        if poly is not None:
            ax.fill(poly[:, 0], poly[:, 1], color=BOX_FILL[k], zorder=1, linewidth=0)
    if all(o is not None and _area(o) > 0 for o in outlines):
        # A box with no area (or one so small beside its position that its
        # corners round together) has no edges to clip by, and covers nothing.
        both = _overlap(outlines[0], outlines[1])
        if both is not None:
            ax.fill(both[:, 0], both[:, 1], color=BOX_OVERLAP, zorder=1.5, linewidth=0)
    for k, poly in enumerate(outlines):
        if poly is not None:
            closed = np.vstack([poly, poly[:1]])
            ax.plot(closed[:, 0], closed[:, 1], color=BOX_OUTLINE[k], linewidth=1.5, zorder=2)

    marks = []  # points off the boxes that the view must take in: labels, arrow tips
    if labels:
        for k, poly in enumerate(outlines):
            if poly is None:
                continue
            centre = poly.mean(axis=0)
            for e in range(4):
                mid = 0.5 * (poly[e] + poly[(e + 1) % 4])
                out = mid - centre
                n = np.hypot(*out)
                at = mid + (out / n * 0.06 * scale if n > 0 else 0)
                marks.append(at + (out / n * 0.06 * scale if n > 0 else 0))
                ax.text(at[0], at[1], f"{'AB'[k]}{e + 1}", color=BOX_OUTLINE[k], fontsize=8,
                        ha="center", va="center", zorder=6, clip_on=True,
                        bbox=dict(boxstyle="round,pad=0.15", facecolor=LABEL_BACK, edgecolor="none"))

    ref = _reference(a, b) if _finite(a, b) else None
    ends = reference_face_ends(ref) if ref is not None else None
    if ends is not None and _finite(ends):
        ax.plot(ends[:, 0], ends[:, 1], color=HALO, linewidth=6, solid_capstyle="butt", zorder=3)
        ax.plot(ends[:, 0], ends[:, 1], color=REFERENCE, linewidth=4, solid_capstyle="butt", zorder=3.1,
                label="reference face")

    if contacts is not None:
        for i, c in enumerate(contacts):
            p = np.asarray(c["position"], dtype=np.float64)
            n = np.asarray(c["normal"], dtype=np.float64)
            if not _finite(p):
                continue
            if _finite(n):
                d = n * 0.25 * scale
                marks.append(p + d)
                ax.annotate("", xy=(p[0] + d[0], p[1] + d[1]), xytext=(p[0], p[1]), zorder=4,
                            arrowprops=dict(arrowstyle="-|>", color=NORMAL, linewidth=1.5,
                                            shrinkA=0, shrinkB=0))
            ax.plot([p[0]], [p[1]], "o", color=CONTACT, markersize=7, markeredgecolor=HALO,
                    markeredgewidth=1, zorder=5)
            if labels:
                # Behind the normal, out of the arrow's way.
                back = p - (n * 0.08 * scale if _finite(n) else 0)
                ax.text(back[0], back[1], str(i), color=TEXT, fontsize=8, ha="center", va="center",
                        zorder=6, clip_on=True, bbox=dict(boxstyle="round,pad=0.15", facecolor=LABEL_BACK,
                                            edgecolor="none"))
    if marks:
        ax.update_datalim(np.array(marks))
        ax.autoscale_view()
    return ax


class _Callable(types.ModuleType):
    # Importing boxbed.plot binds this module on the package over the
    # function of that name; calling the module draws, so boxbed.plot(ax, ...)
    # works whichever of the two the name holds.
    def __call__(self, ax, a, b, contacts=None, *, labels=True):
        return plot(ax, a, b, contacts, labels=labels)


sys.modules[__name__].__class__ = _Callable
