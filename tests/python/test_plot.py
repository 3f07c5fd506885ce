"""boxbed.plot on the Agg backend (no display): the pixels it makes, the
direction of y, its labels, and the inputs it refuses."""

import numpy as np
import pytest

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402

import boxbed  # noqa: E402
from boxbed import plot as plot_module  # noqa: E402,F401  (the submodule, imported as users would)
from boxbed.plot import BOX_FILL, BOX_OVERLAP, CONTACT, REFERENCE, plot  # noqa: E402


def hex_rgb(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5))


def render(a, b, contacts=None, **kw):
    fig = Figure(figsize=(4, 4), dpi=100)
    canvas = FigureCanvasAgg(fig)
    ax = fig.add_subplot()
    plot(ax, a, b, contacts, **kw)
    canvas.draw()
    return ax, np.asarray(canvas.buffer_rgba())[:, :, :3]


def pixels_of(img, colour):
    return np.argwhere(np.all(img == np.array(hex_rgb(colour), dtype=np.uint8), axis=2))


def core_or_skip():
    if not hasattr(boxbed, "collide") or not hasattr(boxbed, "reference"):
        pytest.skip("the extension is not built")
    return boxbed


# A resting on top (smaller y: up on the screen), B below, overlapping a little.
A = np.array([0.0, 0.0, 0.0, 4.0, 1.0], np.float32)
B = np.array([0.3, 0.9, 0.1, 2.0, 1.0], np.float32)
APART = np.array([10.0, 10.0, 0.0, 1.0, 1.0], np.float32)

CONTACT_DTYPE = np.dtype([("position", "<f4", (2,)), ("normal", "<f4", (2,)), ("separation", "<f4"),
                          ("feature", "<i4", (4,))])


def fake_contacts(points):
    c = np.zeros(len(points), CONTACT_DTYPE)
    for i, p in enumerate(points):
        c[i]["position"] = p
        c[i]["normal"] = (0.0, 1.0)
        c[i]["separation"] = -0.1
    return c


class TestPixels:
    @pytest.mark.parametrize("a,b,overlap", [(A, B, True), (A, APART, False)], ids=["touching", "apart"])
    def test_both_box_colours_show(self, a, b, overlap):
        _, img = render(a, b, fake_contacts([]))
        assert len(pixels_of(img, BOX_FILL[0])) > 50
        assert len(pixels_of(img, BOX_FILL[1])) > 50
        assert (len(pixels_of(img, BOX_OVERLAP)) > 0) == overlap

    def test_y_grows_downward(self):
        ax, img = render(A, B, fake_contacts([]))
        assert ax.yaxis_inverted()
        # A has the smaller y, so it is drawn above B.
        assert pixels_of(img, BOX_FILL[0])[:, 0].mean() < pixels_of(img, BOX_FILL[1])[:, 0].mean()

    def test_equal_aspect(self):
        ax, _ = render(A, B, fake_contacts([]))
        assert ax.get_aspect() == 1.0

    def test_given_contacts_drawn(self):
        _, img = render(A, B, fake_contacts([(0.0, 0.5), (1.0, 0.5)]))
        assert len(pixels_of(img, CONTACT)) > 10
        _, img = render(A, B, fake_contacts([]))
        assert len(pixels_of(img, CONTACT)) == 0

    def test_core_contacts_and_reference_face(self):
        core = core_or_skip()
        ax, img = render(A, B)  # contacts None: the core's
        assert len(core.collide(A, B)) >= 1
        assert len(pixels_of(img, CONTACT)) > 10
        assert len(pixels_of(img, REFERENCE)) > 10
        _, img = render(A, APART)
        assert len(pixels_of(img, CONTACT)) == 0
        assert len(pixels_of(img, REFERENCE)) == 0

    def test_public_function(self):
        # Importing the submodule must not hide the package's plot function.
        core_or_skip()
        fig = Figure()
        FigureCanvasAgg(fig)
        ax = fig.add_subplot()
        assert callable(boxbed.plot)
        assert boxbed.plot(ax, A, B) is ax


class TestLabels:
    @pytest.mark.parametrize("labels,edge_texts", [(True, 8), (False, 0)])
    def test_edge_numbers(self, labels, edge_texts):
        ax, _ = render(A, B, fake_contacts([(0.0, 0.5)]), labels=labels)
        texts = sorted(t.get_text() for t in ax.texts)
        edges = [t for t in texts if t[:1] in ("A", "B")]
        assert len(edges) == edge_texts
        if labels:
            assert edges == ["A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4"]
            assert "0" in texts

    def test_edge_one_on_plus_y(self):
        # Edge 1 is the +y side: for an unturned box, below its centre on the screen.
        ax, _ = render(A, APART, fake_contacts([]))
        a1 = next(t for t in ax.texts if t.get_text() == "A1")
        a3 = next(t for t in ax.texts if t.get_text() == "A3")
        assert a1.get_position()[1] > 0 > a3.get_position()[1]


class TestInputs:
    @pytest.mark.parametrize("bad", [
        np.zeros(4, np.float32),
        np.zeros((1, 5), np.float32),
        np.zeros(5, np.int32),
        np.array(["a"] * 5),
    ], ids=["short", "2-D", "int", "text"])
    def test_bad_box_is_value_error(self, bad):
        with pytest.raises(ValueError, match=r"shape \(5,\)"):
            render(bad, B, fake_contacts([]))
        with pytest.raises(ValueError, match=r"b: "):
            render(A, bad, fake_contacts([]))

    def test_bad_contacts_is_value_error(self):
        with pytest.raises(ValueError, match="position"):
            render(A, B, np.zeros((2, 2), np.float32))

    def test_float64_accepted(self):
        _, img = render(A.astype(np.float64), B.astype(np.float64), fake_contacts([]))
        assert len(pixels_of(img, BOX_FILL[1])) > 50

    @pytest.mark.parametrize("value", [np.nan, np.inf, -np.inf])
    def test_non_finite_box_draws_the_other(self, value):
        bad = B.copy()
        bad[0] = value
        c = fake_contacts([(0.0, 0.5)])
        c[0]["normal"] = (np.nan, np.nan)
        _, img = render(A, bad, c)
        assert len(pixels_of(img, BOX_FILL[0])) > 50
        assert len(pixels_of(img, BOX_FILL[1])) == 0

    # As in the inspector, a box's edges are numbered only where it is big
    # enough on the screen to tell them apart, and never twice.
    @pytest.mark.parametrize("row,a_seen,b_numbered", [
        ([0.3, 0.9, 0.1, 0.0, 0.0], True, False),          # a point: it covers nothing of A
        ([0.3, 0.9, 0.1, -2.0, 1.0], True, True),          # a negative width, drawn by its size
        ([0.3, 0.9, 0.1, 1e-30, 1e-30], True, False),      # its corners round to its centre
        ([1e30, -1e30, 1e30, 1e30, 1e30], False, False),   # huge: A is less than a pixel
    ], ids=["point", "negative width", "tiny", "huge"])
    def test_extreme_boxes_draw(self, row, a_seen, b_numbered):
        b = np.array(row, np.float32)
        ax, img = render(A, b, fake_contacts([(0.0, 0.5)]))
        assert (len(pixels_of(img, BOX_FILL[0])) > 50) == a_seen
        assert sum(t.get_text() == "B1" for t in ax.texts) == (1 if b_numbered else 0)
        if core_has_collide():
            render(A, b)  # the core's contacts and face for the same pair


def core_has_collide():
    return hasattr(boxbed, "collide") and hasattr(boxbed, "reference")


class TestScene:
    """boxbed.scene: the inspector's picture as data, which plot draws."""

    def test_marks_where_the_core_puts_them(self):
        core = core_or_skip()
        s = core.scene(A, B, width=400, height=300)
        assert s["canvas"] == (0.0, 0.0, 400.0, 300.0)
        cx, cy, scale = s["camera"]
        roles = {it["role"] for it in s["items"]}
        assert {"grid", "box-a", "box-b", "edge", "reference-face", "contact", "normal", "label"} <= roles
        dots = [it for it in s["items"] if it["role"] == "contact" and it["kind"] == "dot"]
        contacts = core.collide(A, B)
        assert len(dots) == len(contacts) >= 1
        for dot, c in zip(dots, contacts):
            (x, y), = dot["points"]
            # Pixels back to the world through the camera: y grows downward in both.
            assert abs(cx + (x - 200) / scale - c["position"][0]) < 1e-4
            assert abs(cy + (y - 150) / scale - c["position"][1]) < 1e-4

    def test_given_contacts_and_no_labels(self):
        core = core_or_skip()
        s = core.scene(A, B, fake_contacts([(0.0, 0.5), (1.0, 0.5)]), labels=False)
        assert sum(it["role"] == "contact" for it in s["items"]) == 2
        assert not any(it["text"][:1] in ("A", "B") for it in s["items"] if it["kind"] == "label")

    def test_small_box_drawn_in_an_inset(self):
        core_or_skip()
        small = np.array([2.05, 0.0, 0.3, 0.1, 0.1], np.float32)  # a fortieth of A
        ax, img = render(A, small)
        gids = {p.get_gid() for p in ax.patches}
        assert "inset box-b" in gids
        assert len(pixels_of(img, BOX_FILL[1])) > 50  # seen, in the inset

    @pytest.mark.parametrize("kw", [dict(width=0), dict(height=1e9), dict(ui_scale=0)],
                             ids=["no width", "huge height", "no scale"])
    def test_bad_canvas_is_value_error(self, kw):
        core = core_or_skip()
        with pytest.raises(ValueError):
            core.scene(A, B, **kw)

    def test_three_contacts_is_value_error(self):
        core = core_or_skip()
        with pytest.raises(ValueError, match="count 0, 1 or 2"):
            core.scene(A, B, fake_contacts([(0, 0)] * 3))
