"""A sweep of B's angle: box B turns on top of box A through half a turn, all
angles in one call of boxbed.collide_pairs. Plots the contact count and the
deepest separation against the angle, marks the angles where the reference
face flips (from one box's face to another), and draws the pair at the first
flip, all into a PNG.

    scripts/python examples/python/sweep.py [OUT.png]     (default python-sweep.png)
"""

import sys

import matplotlib

matplotlib.use("Agg")  # a file, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import boxbed  # noqa: E402
from boxbed.plot import BACKGROUND, BOX_OUTLINE, CONTACT, TEXT  # noqa: E402

STEPS = 1801  # a tenth of a degree apart


def sweep(steps=STEPS):
    """The angles (degrees), and for each: the pair, the contacts, the count."""
    degrees = np.linspace(0.0, 180.0, steps)
    # y grows downward: A is the floor, B sits above it (smaller y), sunk 0.1
    # into it while it lies flat.
    a = np.tile(np.array([0.0, 0.0, 0.0, 6.0, 1.0], np.float32), (steps, 1))
    b = np.tile(np.array([0.0, -0.9, 0.0, 2.0, 1.0], np.float32), (steps, 1))
    b[:, 2] = np.radians(degrees)
    contacts, counts = boxbed.collide_pairs(a, b)
    return degrees, a, b, contacts, counts


def deepest(contacts, counts):
    """The most negative separation of each pair's contacts; NaN for none."""
    used = np.arange(2)[None, :] < counts[:, None]
    seps = np.where(used, contacts["separation"], np.inf).min(axis=1)
    return np.where(counts > 0, seps, np.nan)


def reference_faces(a, b):
    """The reference face the generator chose for each pair ("FaceAX" to
    "FaceBY", or "none" when apart)."""
    return np.array([boxbed.reference(p, q)["axis"] for p, q in zip(a, b)])


def flips(values):
    """The indices whose value differs from the one before."""
    return np.flatnonzero(values[1:] != values[:-1]) + 1


def main(argv):
    out = argv[1] if len(argv) > 1 else "python-sweep.png"
    degrees, a, b, contacts, counts = sweep()
    depth = deepest(contacts, counts)
    faces = reference_faces(a, b)
    face_flips = flips(faces)
    flip = int(face_flips[0]) if len(face_flips) else len(degrees) // 2

    fig = plt.figure(figsize=(11, 6.5), facecolor=BACKGROUND)
    grid = fig.add_gridspec(2, 2, width_ratios=(1.3, 1))
    ax_count = fig.add_subplot(grid[0, 0])
    ax_depth = fig.add_subplot(grid[1, 0], sharex=ax_count)
    ax_pair = fig.add_subplot(grid[:, 1])

    for ax in (ax_count, ax_depth):
        ax.set_facecolor(BACKGROUND)
        ax.tick_params(colors=TEXT)
        for s in ax.spines.values():
            s.set_color(TEXT)
        for i in face_flips:
            ax.axvline(degrees[i], color=CONTACT, linewidth=1, linestyle="--")
    ax_count.step(degrees, counts, where="mid", color=BOX_OUTLINE[0])
    ax_count.set_yticks([0, 1, 2])
    ax_count.set_ylabel("contacts", color=TEXT)
    ax_count.set_title("B turning on A (dashed: the reference face flips)", color=TEXT)
    ax_depth.plot(degrees, depth, color=BOX_OUTLINE[1])
    ax_depth.set_ylabel("deepest separation", color=TEXT)
    ax_depth.set_xlabel("B's angle (degrees)", color=TEXT)

    boxbed.plot(ax_pair, a[flip], b[flip], contacts[flip, :counts[flip]])
    ax_pair.set_xlim(-2.5, 2.5)
    ax_pair.set_ylim(1.0, -2.5)  # y downward
    ax_pair.tick_params(colors=TEXT)
    ax_pair.set_title(f"at {degrees[flip]:.1f}\u00b0 the reference face flips\n"
                      f"from {faces[flip - 1]} to {faces[flip]}", color=TEXT)

    fig.tight_layout()
    fig.savefig(out, dpi=100, facecolor=fig.get_facecolor())
    print(f"wrote {out}", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv)
