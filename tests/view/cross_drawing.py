"""One scene drawn three ways, the same marks at the same places: Dear ImGui
(the inspector's window and batch pictures, off screen), the SVG writer (the
lab's report, rasterised by headless Chromium) and matplotlib (boxbed.plot).
Each contact dot (the contact colour) and each box (its fill colour: the
extent of its pixels, i.e. its corners) is found by colour in each picture
and must lie within a pixel of the same mark in the others. A pixel counts
as a colour when every channel is within a few steps of it: renderers round
and manage colour differently, and edges are blends that belong to neither.

    cross_drawing.py PICTURE_PROGRAM OUT_DIR

Exits 77 (skipped) without matplotlib or Chromium, as the rest of the suite
skips what needs them.
"""

import os
import shutil
import subprocess
import sys

import numpy as np

SKIP = 77
WIDTH, HEIGHT = 640, 480

# Pairs alike in size (no inset): resting with two contacts, a corner in a
# face, and one turned about a far point.
CASES = {
    "resting": ([0.0, 0.0, 0.0, 4.0, 1.0], [0.3, 0.9, 0.1, 2.0, 1.0]),
    "corner": ([0.0, 0.0, 0.0, 2.0, 2.0], [1.8, 0.3, 0.785398, 1.5, 1.5]),
    "far": ([100.0, -50.0, 0.4, 3.0, 2.0], [101.5, -49.0, -0.3, 2.0, 1.0]),
}

CONTACT = (0xFF, 0xE6, 0x00)
BOX_FILL = ((0x22, 0x46, 0x7A), (0x6E, 0x42, 0x1B))


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def read_png(path):
    import matplotlib.image

    img = matplotlib.image.imread(path)
    if img.dtype != np.uint8:
        img = np.round(img * 255).astype(np.uint8)
    return img[:, :, :3]


# Channel steps a pixel may lie from a palette colour and still be it: far
# below the distance between any two colours these marks are told apart by.
SHADE = 12


def of_colour(img, colour):
    return np.all(np.abs(img.astype(np.int16) - np.array(colour, np.int16)) <= SHADE, axis=2)


def blobs(img, colour):
    """The centres (x, y) of the connected runs of pixels of `colour`,
    biggest first."""
    mask = of_colour(img, colour)
    seen = np.zeros_like(mask)
    out = []
    for y, x in zip(*np.nonzero(mask)):
        if seen[y, x]:
            continue
        stack, pts = [(y, x)], []
        seen[y, x] = True
        while stack:
            cy, cx = stack.pop()
            pts.append((cx, cy))
            for ny, nx in ((cy + 1, cx), (cy - 1, cx), (cy, cx + 1), (cy, cx - 1)):
                if 0 <= ny < mask.shape[0] and 0 <= nx < mask.shape[1] and mask[ny, nx] and not seen[ny, nx]:
                    seen[ny, nx] = True
                    stack.append((ny, nx))
        p = np.array(pts, dtype=np.float64)
        out.append((len(pts), p.mean(axis=0)))
    out.sort(key=lambda b: -b[0])
    return out


def contact_dots(img):
    # A dot is a disc of about 80 pixels; a normal's head or a speck is not.
    return sorted(tuple(c) for n, c in blobs(img, CONTACT) if n >= 30)


def box_extent(img, colour):
    ys, xs = np.nonzero(of_colour(img, colour))
    if len(xs) == 0:
        return None
    return np.array([xs.min(), ys.min(), xs.max(), ys.max()], dtype=np.float64)


def marks(img):
    return {"contacts": contact_dots(img), "boxes": [box_extent(img, c) for c in BOX_FILL]}


def draw_matplotlib(a, b, path):
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    import boxbed

    fig = Figure(figsize=(WIDTH / 100, HEIGHT / 100), dpi=100)
    FigureCanvasAgg(fig)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    boxbed.plot(ax, np.array(a, np.float32), np.array(b, np.float32))
    fig.savefig(path, dpi=100)


def rasterise_svg(browser, svg_path, png_path, work):
    page = os.path.join(work, os.path.basename(svg_path) + ".html")
    with open(svg_path) as f:
        svg = f.read()
    with open(page, "w") as f:
        f.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;background:#000}"
                "svg{display:block}</style></head><body>" + svg + "</body></html>")
    profile = os.path.join(work, "profile")
    subprocess.run([browser, "--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars", "--no-first-run",
                    "--force-color-profile=srgb", "--force-device-scale-factor=1", "--user-data-dir=" + profile,
                    f"--window-size={WIDTH},{HEIGHT}", "--screenshot=" + png_path, "file://" + page],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120,
                   env=dict(os.environ, HOME=work))


def close(p, q, tolerance=1.0):
    return p is not None and q is not None and np.all(np.abs(np.asarray(p) - np.asarray(q)) <= tolerance)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, out = sys.argv[1], sys.argv[2]
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("SKIP: matplotlib is not installed (python3-matplotlib)")
        return SKIP
    browser = chromium()
    if browser is None:
        print("SKIP: chromium is not installed (Debian package chromium)")
        return SKIP
    os.makedirs(out, exist_ok=True)
    failures = 0
    for name, (a, b) in CASES.items():
        imgui_png, svg, svg_png, mpl_png = (os.path.join(out, name + s) for s in
                                            ("-imgui.png", ".svg", "-svg.png", "-matplotlib.png"))
        args = [str(v) for v in a + b]
        subprocess.run([program, *args, str(WIDTH), str(HEIGHT), imgui_png, svg], check=True)
        rasterise_svg(browser, svg, svg_png, out)
        draw_matplotlib(a, b, mpl_png)
        found = {way: marks(read_png(path)) for way, path in
                 (("imgui", imgui_png), ("svg", svg_png), ("matplotlib", mpl_png))}
        ref = found["imgui"]
        if not ref["contacts"] or any(box is None for box in ref["boxes"]):
            print(f"FAIL {name}: the ImGui picture shows no contact or a box is missing: {ref}")
            failures += 1
            continue
        for way in ("svg", "matplotlib"):
            got = found[way]
            if len(got["contacts"]) != len(ref["contacts"]) or not all(
                    close(p, q) for p, q in zip(got["contacts"], ref["contacts"])):
                print(f"FAIL {name}: contact dots, {way} {got['contacts']} against ImGui {ref['contacts']}")
                failures += 1
            for k, (p, q) in enumerate(zip(got["boxes"], ref["boxes"])):
                if not close(p, q):
                    print(f"FAIL {name}: box {'AB'[k]}'s extent (x0 y0 x1 y1), {way} {p} against ImGui {q}")
                    failures += 1
        print(f"{name}: contacts {[(round(x, 1), round(y, 1)) for x, y in ref['contacts']]}, "
              f"boxes {[list(box) for box in ref['boxes']]}")
    print("the three drawings agree" if failures == 0 else f"{failures} disagreements; pictures in {out}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
