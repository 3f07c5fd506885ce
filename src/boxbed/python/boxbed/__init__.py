"""boxbed: 2-D box-versus-box contacts on NumPy arrays.

Boxes are float32 rows [x, y, angle, width, height]: shape (5,) for one box,
(N, 5) for many. Contacts are a structured array with the fields position
(2 x f4), normal (2 x f4), separation (f4) and feature (4 x i4: in A, out A,
in B, out B).

point_dtype and manifold_dtype are the 44-byte manifold of the contender
interface (<boxbed/contender.h>), field for field, so that a contender's
output and a Python contender's result share one layout.
"""

import numpy as np

from ._boxbed import (
    collide,
    collide_indexed,
    collide_pairs,
    contact_dtype,
    format_case,
    parse_case,
    reference,
    scene,
    simd_levels,
)

# boxbed_point and boxbed_manifold of <boxbed/contender.h>, little-endian as the
# C structs lie on the machines boxbed runs on: 44 bytes, the two points 16
# bytes each from byte 12.
point_dtype = np.dtype([("x", "<f4"), ("y", "<f4"), ("separation", "<f4"), ("feature", "<u4")])
manifold_dtype = np.dtype([("count", "<i4"), ("nx", "<f4"), ("ny", "<f4"), ("points", point_dtype, (2,))])

__all__ = [
    "collide",
    "collide_indexed",
    "collide_pairs",
    "contact_dtype",
    "format_case",
    "manifold_dtype",
    "parse_case",
    "plot",
    "point_dtype",
    "reference",
    "scene",
    "simd_levels",
]


def plot(ax, a, b, contacts=None, *, labels=True):
    """Draws boxes a and b, their edge numbers and contacts on a matplotlib Axes."""
    # Imported on first use so that matplotlib is needed only here. Loading
    # the submodule binds its name on the package over this function, so the
    # function is put back.
    import importlib

    drawing = importlib.import_module(__name__ + ".plot")
    globals()["plot"] = _plot
    return drawing.plot(ax, a, b, contacts, labels=labels)


_plot = plot
