"""A pair of boxes drawn on a matplotlib Axes as the inspector draws it:
`boxbed.scene` gives the inspector's own picture as a list of shapes, and
this module only draws them, in world units with y growing downward.

Only this module needs matplotlib, and it imports none of it itself: the
caller hands over the Axes.
"""

import math
import sys
import types

import numpy as np

# The inspector's palette (view/Palette.hpp), for reading pictures back.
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

# The inspector's font is 15 pixels high at a scale of 1 (DejaVu Sans).
_FONT_PIXELS = 15


def _box(name, row):
    arr = np.asarray(row)
    if arr.shape != (5,) or arr.dtype not in (np.float32, np.float64):
        raise ValueError(
            f"{name}: expected one box, shape (5,) float32 [x, y, angle, width, height]; "
            f"got shape {arr.shape} {arr.dtype}")
    return arr.astype(np.float32)


def _contacts(contacts):
    arr = np.asarray(contacts)
    names = arr.dtype.names or ()
    if arr.ndim != 1 or any(f not in names for f in _CONTACT_FIELDS):
        raise ValueError(
            "contacts: expected a 1-D structured array with the fields "
            f"{', '.join(_CONTACT_FIELDS)}; got shape {arr.shape} {arr.dtype}")
    from . import contact_dtype
    return arr.astype(contact_dtype)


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


def _rgba(c):
    return tuple(v / 255 for v in c)


class _Drawer:
    """Draws one scene's items on `ax`, each on top of the one before."""

    def __init__(self, ax, picture):
        from matplotlib.lines import Line2D
        from matplotlib.patches import Circle, Polygon, Rectangle

        self.ax, self.Line2D, self.Circle, self.Polygon, self.Rectangle = ax, Line2D, Circle, Polygon, Rectangle
        self.cx, self.cy, self.scale = picture["camera"]
        x, y, w, h = picture["canvas"]
        self.mid = (x + w / 2, y + h / 2)
        self.points_per_pixel = 72 / ax.figure.dpi
        self.ui = picture["ui_scale"]
        self.halo = _rgba(picture["halo"])
        self.plate_back = _rgba(picture["label_back"])
        self.glow = _rgba(picture["glow"])
        self.z = 1.0

    def world(self, p):
        return (self.cx + (p[0] - self.mid[0]) / self.scale, self.cy + (p[1] - self.mid[1]) / self.scale)

    def order(self):
        self.z += 1e-3
        return self.z

    def add(self, artist, gid):
        artist.set_zorder(self.order())
        artist.set_gid(gid)
        artist.set_clip_on(True)
        if isinstance(artist, self.Line2D):
            self.ax.add_line(artist)
        else:
            self.ax.add_patch(artist)

    def line(self, pts, colour, width, gid, closed=False, dashed=False):
        pts = [self.world(p) for p in pts]
        if closed:
            pts.append(pts[0])
        xs, ys = zip(*pts)
        lw = width * self.points_per_pixel
        line = self.Line2D(xs, ys, color=colour, linewidth=lw, solid_capstyle="butt", solid_joinstyle="round")
        if dashed:
            # The window's dashes: by the thickness, in pixels.
            line.set_dashes(((6 * width + 2) * self.points_per_pixel, (4 * width + 2) * self.points_per_pixel))
            line.set_dash_capstyle("butt")
        self.add(line, gid)

    def polygon(self, pts, colour, gid, edge=None, width=0):
        poly = self.Polygon([self.world(p) for p in pts], closed=True, facecolor=colour,
                            edgecolor=edge if edge is not None else "none",
                            linewidth=width * self.points_per_pixel)
        self.add(poly, gid)

    def circle(self, p, radius, gid, fill=None, edge=None, width=0):
        c = self.Circle(self.world(p), radius / self.scale, facecolor=fill if fill is not None else "none",
                        edgecolor=edge if edge is not None else "none", linewidth=width * self.points_per_pixel)
        self.add(c, gid)

    def plate(self, rect, text, colour, back, gid, outlined=False):
        x0, y0, x1, y1 = rect
        (wx0, wy0), (wx1, wy1) = self.world((x0, y0)), self.world((x1, y1))
        r = self.Rectangle((wx0, wy0), wx1 - wx0, wy1 - wy0, facecolor=back,
                           edgecolor=colour if outlined else "none",
                           linewidth=2 * self.ui * self.points_per_pixel)
        self.add(r, gid)
        at = self.world((0.5 * (x0 + x1), 0.5 * (y0 + y1)))
        t = self.ax.text(at[0], at[1], text, color=colour, ha="center", va="center", zorder=self.order(),
                         fontsize=_FONT_PIXELS * 0.87 * self.ui * self.points_per_pixel, clip_on=True,
                         linespacing=1.1)
        t.set_gid(gid)

    def arrow(self, a, b, colour, thick, gid):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        if not length > 0:
            return
        u = ((b[0] - a[0]) / length, (b[1] - a[1]) / length)
        n = (-u[1], u[0])
        head = 3 * thick + 4
        base = (b[0] - u[0] * head, b[1] - u[1] * head)
        self.line([a, base], self.halo, thick + 2, gid)
        self.line([a, base], colour, thick, gid)
        h1 = (base[0] + n[0] * head * 0.6, base[1] + n[1] * head * 0.6)
        h2 = (base[0] - n[0] * head * 0.6, base[1] - n[1] * head * 0.6)
        self.polygon([b, h1, h2], colour, gid, edge=self.halo, width=1.5)

    def item(self, it):
        kind, p, colour, size, gid = it["kind"], it["points"], _rgba(it["color"]), it["size"], it["role"]
        s = self.ui
        if it["strong"] and p:
            if kind == "line":
                self.line(p, self.glow, size + 6 * s, gid, closed=it["closed"])
            elif kind == "arrow":
                self.line(p, self.glow, size + 6 * s, gid)
            elif kind in ("dot", "ring", "cross", "diamond"):
                self.circle(p[0], size + 6 * s, gid, fill=self.glow)
        if kind == "polygon":
            self.polygon(p, colour, gid)
        elif kind == "line":
            # Thin lines (the grid) and dashed ones go without a halo, as in the window.
            if size > 1.01 and not it["dashed"]:
                self.line(p, self.halo, size + 2, gid, closed=it["closed"])
            self.line(p, colour, size, gid, closed=it["closed"], dashed=it["dashed"])
        elif kind == "arrow":
            self.arrow(p[0], p[1], colour, size, gid)
        elif kind == "dot":
            self.circle(p[0], size + 1.5, gid, fill=self.halo)
            self.circle(p[0], size, gid, fill=colour)
        elif kind == "ring":
            self.circle(p[0], size, gid, edge=self.halo, width=3.5)
            self.circle(p[0], size, gid, edge=colour, width=1.5)
        elif kind == "cross":
            (x, y) = p[0]
            for sign in (-1, 1):
                ends = [(x - size, y - sign * size), (x + size, y + sign * size)]
                self.line(ends, self.halo, 2 * s + 2, gid)
                self.line(ends, colour, 2 * s, gid)
        elif kind == "diamond":
            (x, y) = p[0]
            d = [(x, y - size), (x + size, y), (x, y + size), (x - size, y)]
            self.line(d, self.halo, 2 * s + 2, gid, closed=True)
            self.line(d, colour, 2 * s, gid, closed=True)
        elif kind == "label":
            self.plate(it["rect"], it["text"], colour, self.plate_back, gid, outlined=it["strong"])
        elif kind == "note":
            self.plate(it["rect"], it["text"], colour, self.plate_back, gid)
        elif kind == "banner":
            self.plate(it["rect"], it["text"], colour, _rgba(it["fill"]), gid)


def draw_scene(ax, picture):
    """Draws a `boxbed.scene` result on the matplotlib Axes `ax`, filling it:
    world units on both axes, y growing downward. Returns `ax`."""
    d = _Drawer(ax, picture)
    x, y, w, h = picture["canvas"]
    (x0, y0), (x1, y1) = d.world((x, y)), d.world((x + w, y + h))
    ax.set_facecolor(_rgba(picture["background"]))
    if x1 > x0 and y1 > y0:
        ax.set_xlim(x0, x1)
        ax.set_ylim(y1, y0)  # inverted: y grows downward
    elif not ax.yaxis_inverted():
        # So far out that a pixel rounds away in doubles: matplotlib keeps its own limits.
        ax.invert_yaxis()
    ax.set_aspect("equal", adjustable="box")
    for it in picture["items"]:
        d.item(it)
    return ax


def plot(ax, a, b, contacts=None, *, labels=True):
    """Draws boxes a and b (rows [x, y, angle, width, height]) as the
    inspector shows them on the matplotlib Axes `ax`: their edge numbers (when
    `labels`), the contacts with their normals, the reference face the
    generator chose, an inset on the smaller box when one dwarfs the other,
    y growing downward. `contacts` None means the core's contacts for the pair
    (`boxbed.collide(a, b)`); pass an empty array for none. Returns `ax`."""
    a, b = _box("a", a), _box("b", b)
    if contacts is not None:
        contacts = _contacts(contacts)
    from . import scene

    box = ax.get_window_extent()
    dpi = ax.figure.dpi
    picture = scene(a, b, contacts, width=max(1.0, round(box.width)), height=max(1.0, round(box.height)),
                    labels=labels, ui_scale=dpi / 100)
    return draw_scene(ax, picture)


class _Callable(types.ModuleType):
    # Importing boxbed.plot binds this module on the package over the
    # function of that name; calling the module draws, so boxbed.plot(ax, ...)
    # works whichever of the two the name holds.
    def __call__(self, ax, a, b, contacts=None, *, labels=True):
        return plot(ax, a, b, contacts, labels=labels)


sys.modules[__name__].__class__ = _Callable
