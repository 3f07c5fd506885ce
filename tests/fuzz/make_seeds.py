#!/usr/bin/env python3
"""Writes the committed seed corpus of the fuzz targets (seeds/<target>/).

The byte layout follows FuzzInput.hpp: each float is a tag byte 0 and its
four little-endian bytes, each integer four little-endian bytes.
"""
import pathlib
import struct

INF, NAN = float("inf"), float("nan")
DENORM = 1.401298464324817e-45
HERE = pathlib.Path(__file__).resolve().parent


def f(*values):
    return b"".join(b"\x00" + struct.pack("<f", v) for v in values)


def i(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def box(x, y, angle, w, h):
    return f(x, y, angle, w, h)


SEEDS = {
    "CollideBoxes": {
        "frame_loop": box(0, 0, 45, 50, 50) + box(0, 0, 0, 0, 0),
        "face_to_face": box(0, 0, 0, 2, 2) + box(1.5, 0, 0, 2, 2),
        "apart": box(0, 0, 0, 2, 2) + box(3, 0, 0, 2, 2),
        "b_face": box(0, 0, 0.3, 1, 1) + box(2.4, 0, 0, 4, 4),
        "corner_clip": box(0, 0, 0, 2, 2) + box(1.5, 1.5, 0, 2, 2),
        "turned": box(0, 0, 0.785398, 1, 1) + box(1.2, 0.3, 0.2, 1, 2),
        "nan_width": box(0, 0, 0, NAN, 2) + box(1, 0, 0, 2, 2),
        "inf_angle": box(0, 0, INF, 2, 2) + box(1, 0, 0, 2, 2),
        "negative": box(0, 0, 0, -2, -2) + box(0.5, 0, 0, 2, 2),
        "huge": box(0, 0, 1, 1e38, 1e38) + box(1e38, -1e38, 2, 1e38, 1e38),
        "subnormal": box(0, 0, 0, DENORM, DENORM) + box(DENORM, 0, 0, DENORM, DENORM),
    },
    "ClipSegment": {
        "crossing": b"\x00" + i(0, 0, 1, 2, 0) + f(-1, 0) + i(0, 0, 2, 3, 0) + f(3, 8)
        + f(1, 0, 0) + i(4),
        "in_place": b"\x01" + i(0, 0, 1, 2, 0) + f(3, 8) + i(0, 0, 2, 3, 0) + f(-1, 0)
        + f(1, 0, 0) + i(4),
        "on_line": b"\x00" + i(0, 0, 1, 2, 0) + f(0, 1) + i(0, 0, 2, 3, 0) + f(2, 2)
        + f(1, 0, 0) + i(1),
        "underflow": b"\x00" + i(0, 0, 1, 2, 0) + f(-1e-30, 0) + i(0, 0, 2, 3, 0) + f(1e-30, 0)
        + f(1, 0, 0) + i(3),
        "nan_normal": b"\x00" + i(0, 0, 1, 2, 0) + f(-1, 0) + i(0, 0, 2, 3, 0) + f(3, 8)
        + f(NAN, 0, 0) + i(2),
        "overflow": b"\x00" + i(0, 0, 1, 2, 0) + f(-3e38, 0) + i(0, 0, 2, 3, 0) + f(3e38, 0)
        + f(1, 0, 0) + i(-7),
    },
    # A level byte (0 scalar, 1 sse2, 2 avx2, 3 avx512), a pair count, the pairs.
    "CollideBoxPairs": {
        "one_avx512": bytes([3, 1]) + box(0, 0, 0, 2, 2) + box(1.5, 0, 0, 2, 2),
        "nine_avx512": bytes([3, 9]) + b"".join(
            box(0, 0, 0.1 * k, 2, 1 + k) + box(0.5 * k, 0.3, 0.7 * k, 2, 2) for k in range(9)),
        "five_avx2": bytes([2, 5]) + b"".join(
            box(0, 0, 45, 50, 50) + box(k, -k, 0, 0, 0) for k in range(5)),
        "three_sse2_hostile": bytes([1, 3]) + box(0, 0, INF, 2, 2) + box(1, 0, 0, 2, 2)
        + box(0, 0, 0, NAN, 2) + box(1, 0, 70000, 2, 2) + box(0, 0, 1, 1e38, 1e38)
        + box(DENORM, 0, 65536, DENORM, DENORM),
        "seventeen_scalar": bytes([0, 17]) + b"".join(
            box(0, 0, 0, 2, 2) + box(0.25 * k, 0.5, 0, 2, 2) for k in range(17)),
    },
    "CollideIndexedPairs": {
        # level, box count, boxes, pair count, index bytes
        "pile_avx512": bytes([3, 6]) + b"".join(box(1.9 * (k % 3), 1.0 * (k // 3), 0.02 * k, 2, 1) for k in range(6))
        + bytes([17]) + bytes([0, 1, 1, 2, 0, 3, 1, 4, 2, 5, 3, 4, 4, 5, 0, 4, 1, 3, 1, 5, 2, 4, 0, 0, 5, 5,
                               3, 1, 4, 0, 2, 3, 5, 0]),
        "hostile_sse2": bytes([1, 4]) + box(0, 0, INF, 2, 2) + box(1, 0, 70000, 2, 2)
        + box(0, 0, 0, NAN, 2) + box(DENORM, 0, 65536, DENORM, DENORM) + bytes([6, 0, 1, 1, 2, 2, 3, 3, 0, 0, 2, 1, 3]),
        "outside_avx2": bytes([2, 3]) + box(0, 0, 0, 2, 2) + box(1.5, 0, 0, 2, 2) + box(0, 1.5, 0.3, 2, 2)
        + bytes([5, 0, 1, 7, 1, 2, 15, 1, 2, 6, 0]),
        "scalar": bytes([0, 2]) + box(0, 0, 0, 2, 2) + box(1.5, 0, 0, 2, 2) + bytes([3, 0, 1, 1, 0, 0, 0]),
    },
    "FindIncidentEdge": {
        "plus_x": f(2, 1, 0, 0, 0) + b"\x01" + f(-1, 0),
        "tie": f(2, 1, 0, 0, 0) + b"\x01" + f(-1, -1),
        "turned": f(2, 1, 10, 20, 1.5707964) + b"\x01" + f(0, -1),
        "any_matrix": f(2, 1, 0, 0, 0) + b"\x00" + b"\x00" + f(1, 2) + i(0) + f(3, 4) + f(1, 0),
        "nan": f(NAN, 1, 0, 0, INF) + b"\x01" + f(NAN, 0),
    },
}

# The case reader and the batch mode take text: case files as a person (or a
# hostile one) writes them.
PAIR = b"boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2"
RESULTS = PAIR + b" count 2 axis FaceAX contact -0.5 1 1 0 0 1 2 contact -0.5 1 -1 0 0 2 3"
TEXT = {
    "pair": PAIR + b"\n",
    "results": b"# face to face\n" + RESULTS + b"\n",
    "differs": PAIR + b" count 1 axis FaceAX contact -0.5 1 1 0 0 1 2\n",
    "numbers": b"boxbed-case A 0x1.8p-3 -0 nan 1e-45 inf B -inf +2.5 .5 5. 0X1P3\n",
    "bad_numbers": b"boxbed-case A 0x-1 -0x-1 0xinf 0x-nan 0xinfinity B INF -nan 1e39 01 1\n",
    "bad_counts": PAIR + b" count 01 axis none\n" + PAIR + b" count -0 axis none\n" + PAIR + b" count +1 axis none\n",
    "control_bytes": b"\xef\xbb\xbf" + PAIR + b"\r\nboxbed-case A \x1b]0;title\x07 \x00\xff 0 1 1\n",
    "long_word": b"boxbed-case A " + b"7" * 300 + b" 0 0 1 1 B 0 0 0 1 1",
    "hostile_pair": b"boxbed-case A nan inf -inf 0 -0 B 3e38 -3e38 65536 1e-45 0\n",
    "comments": b"# only\n\n   \t\n#notes\n",
    "unended": PAIR + b"\n" + PAIR,
}
SEEDS["CaseLine"] = dict(TEXT)
# Far pairs (1e20, 3e38) wait for their pictures to be bounded in the scene.
SEEDS["InspectBatch"] = dict(TEXT, hostile_pair=b"boxbed-case A nan inf -inf 0 -0 B 1e-45 0 65536 1e-45 0\n")

for target, seeds in SEEDS.items():
    folder = HERE / "seeds" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)
