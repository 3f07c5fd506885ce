"""The boxbed module against the C++ core: bits, copies, errors, case lines."""

import os
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import boxbed
from boxbed import _boxbed

CASES = Path(__file__).resolve().parents[1] / "collision" / "cases.txt"
LEVELS = boxbed.simd_levels()

# The core's Contact record as _collide_each hands it over (68 bytes).
CORE_CONTACT = np.dtype(
    {
        "names": ["position", "normal", "separation", "feature"],
        "formats": [("<f4", (2,)), ("<f4", (2,)), "<f4", ("<i4", (4,))],
        "offsets": [0, 8, 24, 48],
        "itemsize": 68,
    }
)


def case_lines():
    lines = [ln.strip() for ln in CASES.read_text().splitlines()]
    return [ln for ln in lines if ln and not ln.startswith("#")]


def hostile_pairs(n=100_000, seed=23):
    """Pairs that mostly touch, with NaN, infinities, subnormals, huge and
    tiny numbers, -0 and exact angles mixed into every column."""
    rng = np.random.default_rng(seed)
    a = np.empty((n, 5), np.float32)
    a[:, 0:2] = rng.uniform(-50, 50, (n, 2))
    a[:, 2] = rng.uniform(-4, 4, n)
    a[:, 3:5] = rng.uniform(0.5, 40, (n, 2))
    b = a.copy()
    b[:, 0:2] += rng.normal(0, 15, (n, 2)).astype(np.float32)
    b[:, 2] = rng.uniform(-4, 4, n)
    b[:, 3:5] = rng.uniform(0.5, 40, (n, 2))
    f = np.float32
    angles = np.array(
        [0, -0.0, np.pi / 2, -np.pi / 2, np.pi, np.pi / 4, 3 * np.pi / 4, 2 * np.pi, 1e-7], np.float32
    )
    odd = np.array(
        [np.nan, np.inf, -np.inf, -0.0, 0.0, 1e-40, -1e-40, 1.4e-45, np.finfo(f).max, -np.finfo(f).max,
         1e30, 1e-30, np.finfo(f).tiny, 16777217.0],
        np.float32,
    )
    for m in (a, b):
        exact = rng.random(n) < 0.2
        m[exact, 2] = rng.choice(angles, exact.sum())
        weird = rng.random((n, 5)) < 0.02
        m[weird] = rng.choice(odd, weird.sum())
    return a, b


@pytest.fixture(scope="module")
def hostile():
    a, b = hostile_pairs()
    raw, counts = _boxbed._collide_each(a, b)
    return a, b, raw.view(CORE_CONTACT).reshape(len(a), 2), counts


def bits(contacts):
    """position, normal, separation and feature of each slot as raw words."""
    return np.concatenate(
        [
            contacts["position"].view(np.uint32),
            contacts["normal"].view(np.uint32),
            contacts["separation"].view(np.uint32)[..., None],
            contacts["feature"].view(np.uint32),
        ],
        axis=-1,
    )


def valid_slots(counts):
    return np.arange(2)[None, :] < counts[:, None]


# ---- agreement with the core ------------------------------------------------


def test_hostile_pairs_reach_every_outcome(hostile):
    a, b, _, counts = hostile
    assert {0, 1, 2} <= set(np.unique(counts))
    assert np.isnan(a).any() and np.isinf(b).any()


def test_hostile_pairs_agree_with_a_program_of_the_core():
    # A C++ program apart from the module builds the bodies and calls
    # CollideBoxes itself; what it prints must be the module's, to the bit.
    program = os.environ.get("BOXBED_AGREEMENT_PROGRAM")
    if not program:
        pytest.skip("BOXBED_AGREEMENT_PROGRAM is not set (CTest sets it)")
    a, b = hostile_pairs()
    pairs = np.ascontiguousarray(np.concatenate([a, b], axis=1), "<f4")
    out = subprocess.run([program], input=pairs.tobytes(), capture_output=True, check=True).stdout
    record = np.dtype([("count", "<i4"), ("contacts", boxbed.contact_dtype, (2,))])
    want = np.frombuffer(out, record)
    assert len(want) == len(a)
    for level in LEVELS:
        got, counts = boxbed.collide_pairs(a, b, simd=level)
        np.testing.assert_array_equal(counts, want["count"])
        np.testing.assert_array_equal(bits(got), bits(want["contacts"]))
    for i in range(0, len(a), 10):
        c = boxbed.collide(a[i], b[i])
        assert len(c) == want["count"][i]
        np.testing.assert_array_equal(bits(c), bits(want["contacts"][i, : len(c)]))


@pytest.mark.parametrize("level", LEVELS)
def test_collide_pairs_matches_collide_boxes_bit_for_bit(hostile, level):
    a, b, want, want_counts = hostile
    got, counts = boxbed.collide_pairs(a, b, simd=level)
    assert counts.dtype == np.int32 and counts.shape == (len(a),)
    assert got.shape == (len(a), 2) and got.dtype == boxbed.contact_dtype
    np.testing.assert_array_equal(counts, want_counts)
    ok = valid_slots(counts)
    np.testing.assert_array_equal(bits(got)[ok], bits(want)[ok])
    # Slots past a pair's count are zero, not whatever the core left there.
    assert not bits(got)[~ok].any()


def test_collide_matches_collide_boxes_bit_for_bit(hostile):
    a, b, want, want_counts = hostile
    got = np.zeros((len(a), 2), boxbed.contact_dtype)
    counts = np.empty(len(a), np.int32)
    for i in range(len(a)):
        c = boxbed.collide(a[i], b[i])
        counts[i] = len(c)
        got[i, : len(c)] = c
    np.testing.assert_array_equal(counts, want_counts)
    ok = valid_slots(counts)
    np.testing.assert_array_equal(bits(got)[ok], bits(want)[ok])


def test_case_lines_of_hostile_pairs_match_the_cores_formatter(hostile):
    # FormatCaseLine runs CollideBoxes and writes the line in C++: an
    # independent path for the contacts, the axis and the numbers' text.
    a, b, _, _ = hostile
    for i in range(0, len(a), 20):
        line = boxbed.format_case(a[i], b[i], boxbed.collide(a[i], b[i]))
        assert line == _boxbed._format_case_line(a[i], b[i])


@pytest.mark.parametrize("line", case_lines())
def test_committed_cases_give_what_they_record(line):
    a, b, recorded = boxbed.parse_case(line)
    got = boxbed.collide(a, b)
    assert len(got) == len(recorded)
    for field in ("position", "separation", "feature"):
        np.testing.assert_array_equal(got[field].view(np.uint32), recorded[field].view(np.uint32))
    assert boxbed.format_case(a, b, got) == _boxbed._format_case_line(a, b)
    axis = line.split(" axis ")[1].split()[0]
    trace = boxbed.reference(a, b)
    assert trace["axis"] == axis
    np.testing.assert_array_equal(bits(trace["contacts"]), bits(got))
    for level in LEVELS:
        pairs, counts = boxbed.collide_pairs(a[None], b[None], simd=level)
        assert counts[0] == len(got)
        np.testing.assert_array_equal(bits(pairs[0, : len(got)]), bits(got))


# ---- case lines -------------------------------------------------------------


def same_singles(x, y):
    x, y = np.asarray(x, np.float32), np.asarray(y, np.float32)
    return np.array_equal(np.isnan(x), np.isnan(y)) and np.array_equal(
        x[~np.isnan(x)].view(np.uint32), y[~np.isnan(y)].view(np.uint32)
    )


def test_case_lines_round_trip_through_the_reader(hostile):
    a, b, _, _ = hostile
    for i in range(0, len(a), 50):
        contacts = boxbed.collide(a[i], b[i])
        a2, b2, recorded = boxbed.parse_case(boxbed.format_case(a[i], b[i], contacts))
        assert a2.dtype == np.float32 and a2.shape == (5,)
        assert same_singles(a2, a[i]) and same_singles(b2, b[i])
        assert len(recorded) == len(contacts)
        for field in ("position", "separation"):
            assert same_singles(recorded[field], contacts[field])
        np.testing.assert_array_equal(recorded["feature"], contacts["feature"])
        a3, b3, none = boxbed.parse_case(boxbed.format_case(a[i], b[i]))
        assert none is None and same_singles(a3, a[i]) and same_singles(b3, b[i])


def test_case_line_text_is_the_inspectors():
    a = np.array([0, 0, 0, 2, 2], np.float32)
    b = np.array([0.5, 2, 0, 2, 2], np.float32)
    assert boxbed.format_case(a, b) == "boxbed-case A 0 0 0 2 2 B 0.5 2 0 2 2"
    assert boxbed.format_case(a, b, boxbed.collide(a, b)) == (
        "boxbed-case A 0 0 0 2 2 B 0.5 2 0 2 2 count 2 axis FaceAY "
        "contact 0 -0.5 1 0 0 2 3 contact 0 1 1 4 0 0 4"
    )


def test_a_case_line_reads_alike_as_str_and_as_bytes():
    line = "boxbed-case A 0 0 0 2 2 B 0.5 2 0 2 2"
    a, b, recorded = boxbed.parse_case(line)
    a2, b2, recorded2 = boxbed.parse_case(line.encode())
    assert recorded is None and recorded2 is None
    np.testing.assert_array_equal(a, [0, 0, 0, 2, 2])
    np.testing.assert_array_equal(b, [0.5, 2, 0, 2, 2])
    np.testing.assert_array_equal(a2, a)
    np.testing.assert_array_equal(b2, b)


# ---- copies -----------------------------------------------------------------


def test_contiguous_float32_is_read_in_place():
    a, _ = hostile_pairs(64)
    assert _boxbed._rows(a) is a or np.shares_memory(_boxbed._rows(a), a)
    assert _boxbed._rows(a).__array_interface__["data"][0] == a.__array_interface__["data"][0]


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(lambda a: a.astype(np.float64), id="float64"),
        pytest.param(lambda a: np.repeat(a, 2, axis=0)[::2], id="strided-rows"),
        pytest.param(lambda a: np.asfortranarray(a), id="fortran"),
        pytest.param(lambda a: a.astype(">f4"), id="big-endian"),
    ],
)
def test_other_layouts_are_copied_with_the_same_results(make):
    a, b = hostile_pairs(4096, seed=5)
    other = make(a)
    assert not np.shares_memory(_boxbed._rows(other), other)
    want, want_counts = boxbed.collide_pairs(a, b)
    got, counts = boxbed.collide_pairs(other, b)
    np.testing.assert_array_equal(counts, want_counts)
    np.testing.assert_array_equal(bits(got), bits(want))
    for i in range(0, 4096, 97):
        np.testing.assert_array_equal(bits(boxbed.collide(other[i], b[i])), bits(boxbed.collide(a[i], b[i])))


def test_float64_is_rounded_to_single_as_the_core_stores_it():
    a = np.array([0.1, 0.2, 0.3, 2.0000001, 2.0], np.float64)
    b = np.array([0.6, 2.1, 0.0, 2.0, 2.0], np.float64)
    np.testing.assert_array_equal(
        bits(boxbed.collide(a, b)), bits(boxbed.collide(a.astype(np.float32), b.astype(np.float32)))
    )


def test_inputs_are_left_alone():
    a, b = hostile_pairs(1000, seed=9)
    keep_a, keep_b = a.copy(), b.copy()
    boxbed.collide_pairs(a, b)
    boxbed.collide_indexed(np.concatenate([a, b]), np.array([[0, 1000], [5, 7]]))
    assert np.array_equal(a, keep_a, equal_nan=True) and np.array_equal(b, keep_b, equal_nan=True)


# ---- the indexed generator ----------------------------------------------------


@pytest.mark.parametrize("index_type", [np.int32, np.int64])
def test_collide_indexed_is_collide_pairs_on_the_gathered_rows(index_type):
    rng = np.random.default_rng(3)
    boxes, _ = hostile_pairs(500, seed=4)
    pairs = rng.integers(0, 500, (3000, 2)).astype(index_type)
    want, want_counts = boxbed.collide_pairs(boxes[pairs[:, 0]], boxes[pairs[:, 1]])
    for level in LEVELS:
        got, counts = boxbed.collide_indexed(boxes, pairs, simd=level)
        np.testing.assert_array_equal(counts, want_counts)
        np.testing.assert_array_equal(bits(got), bits(want))


def test_empty_batches():
    empty = np.zeros((0, 5), np.float32)
    contacts, counts = boxbed.collide_pairs(empty, empty)
    assert contacts.shape == (0, 2) and counts.shape == (0,)
    contacts, counts = boxbed.collide_indexed(empty, np.zeros((0, 2), np.int64))
    assert contacts.shape == (0, 2) and counts.shape == (0,)


# ---- errors -------------------------------------------------------------------

ONE = np.array([0, 0, 0, 2, 2], np.float32)
MANY = np.tile(ONE, (3, 1))
BAD_LEVEL = next((lv for lv in ("sse2", "avx2", "avx512") if lv not in LEVELS), None)


def record(**changes):
    c = boxbed.collide(ONE, ONE)
    for k, v in changes.items():
        c[k] = v
    return c


ERRORS = [
    ("collide-short", lambda: boxbed.collide(ONE[:4], ONE), ValueError, "expected shape (5,), got shape (4,)"),
    ("collide-row-of-many", lambda: boxbed.collide(ONE, MANY[:1]), ValueError, "b: expected shape (5,)"),
    ("collide-int", lambda: boxbed.collide(ONE.astype(np.int32), ONE), ValueError, "float32 or float64, got int32"),
    ("collide-complex", lambda: boxbed.collide(ONE, ONE.astype(complex)), ValueError, "float32 or float64"),
    ("collide-half", lambda: boxbed.collide(ONE.astype(np.float16), ONE), ValueError, "float32 or float64"),
    ("collide-list", lambda: boxbed.collide([0, 0, 0, 2, 2], ONE), ValueError, "NumPy array of shape (5,)"),
    ("pairs-one-box", lambda: boxbed.collide_pairs(ONE, ONE), ValueError, "a: expected shape (N, 5), got shape (5,)"),
    ("pairs-four", lambda: boxbed.collide_pairs(MANY, MANY[:, :4]), ValueError, "b: expected shape (N, 5)"),
    ("pairs-3d", lambda: boxbed.collide_pairs(MANY[None], MANY), ValueError, "got shape (1, 3, 5)"),
    ("pairs-sizes", lambda: boxbed.collide_pairs(MANY, MANY[:2]), ValueError, "a has 3, b has 2"),
    ("pairs-bool", lambda: boxbed.collide_pairs(MANY, MANY > 0), ValueError, "float32 or float64, got bool"),
    ("simd-name", lambda: boxbed.collide_pairs(MANY, MANY, simd="avx3"), ValueError, 'got "avx3"'),
    ("simd-kind", lambda: boxbed.collide_pairs(MANY, MANY, simd=2), ValueError, '"scalar", "sse2"'),
    ("simd-positional", lambda: boxbed.collide_pairs(MANY, MANY, "scalar"), TypeError, ""),
    ("indexed-simd", lambda: boxbed.collide_indexed(MANY, np.zeros((1, 2), np.int32), simd="SSE2"), ValueError,
     'got "SSE2"'),
    ("indexed-shape", lambda: boxbed.collide_indexed(MANY, np.zeros((2, 3), np.int32)), ValueError,
     "pairs: expected shape (K, 2), got shape (2, 3)"),
    ("indexed-float", lambda: boxbed.collide_indexed(MANY, np.zeros((2, 2))), ValueError, "int32 or int64, got float64"),
    ("indexed-uint", lambda: boxbed.collide_indexed(MANY, np.zeros((2, 2), np.uint64)), ValueError, "int32 or int64"),
    ("indexed-boxes", lambda: boxbed.collide_indexed(ONE, np.zeros((1, 2), np.int32)), ValueError,
     "boxes: expected shape (N, 5)"),
    ("indexed-past-end", lambda: boxbed.collide_indexed(MANY, np.array([[0, 1], [2, 3]])), IndexError,
     "pairs[1] = (2, 3)"),
    ("indexed-negative", lambda: boxbed.collide_indexed(MANY, np.array([[-1, 0]], np.int32)), IndexError,
     "pairs[0] = (-1, 0)"),
    ("indexed-huge", lambda: boxbed.collide_indexed(MANY, np.array([[0, 2**40]])), IndexError, "pairs[0]"),
    # Too many rows to copy into the layout the core reads: NumPy's own error,
    # not an internal one.
    ("pairs-too-many", lambda: boxbed.collide_pairs(np.broadcast_to(ONE, (10**10, 5)), MANY), MemoryError, ""),
    ("pairs-too-many-float64", lambda: boxbed.collide_pairs(MANY, np.broadcast_to(ONE.astype(float), (10**10, 5))),
     MemoryError, ""),
    ("indexed-too-many", lambda: boxbed.collide_indexed(MANY, np.broadcast_to(np.zeros(2, np.int32), (10**10, 2))),
     MemoryError, ""),
    ("parse-bad", lambda: boxbed.parse_case("boxbed-case A 1 2"), ValueError, "not a case line"),
    ("parse-surrogate", lambda: boxbed.parse_case("boxbed-case \udc80"), ValueError,
     "lone surrogate (U+DC80) at index 12"),
    ("parse-bytes-not-utf8", lambda: boxbed.parse_case(b"boxbed-case \xff"), ValueError, "not a case line"),
    ("parse-int", lambda: boxbed.parse_case(12), TypeError, "expected str or bytes, got int"),
    ("parse-empty", lambda: boxbed.parse_case(""), ValueError, "not a case line"),
    ("format-dtype", lambda: boxbed.format_case(ONE, ONE, np.zeros(1, np.float32)), ValueError, "contacts dtype"),
    ("format-three", lambda: boxbed.format_case(ONE, ONE, np.zeros(3, boxbed.contact_dtype)), ValueError,
     "got shape (3,)"),
    ("format-edge", lambda: boxbed.format_case(ONE, ONE, record(feature=[0, 5, 0, 0])), ValueError,
     "edge numbers run from 0 to 4, got 5"),
    ("reference-shape", lambda: boxbed.reference(MANY, ONE), ValueError, "a: expected shape (5,)"),
]
if BAD_LEVEL:
    ERRORS.append(("simd-missing", lambda: boxbed.collide_pairs(MANY, MANY, simd=BAD_LEVEL), ValueError,
                   "not available on this processor"))


@pytest.mark.parametrize("call, error, message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert message in str(caught.value)


def test_non_finite_boxes_go_through():
    nan = np.array([np.nan, 0, 0, 2, 2], np.float32)
    inf = np.array([0, 0, 0, np.inf, 2], np.float32)
    for a, b in [(nan, ONE), (ONE, inf), (inf, nan)]:
        got = boxbed.collide(a, b)
        _, counts = boxbed.collide_pairs(a[None], b[None])
        assert len(got) == counts[0]


# ---- the rest of the surface ----------------------------------------------------


def test_simd_levels_run_narrowest_first():
    assert LEVELS[0] == "scalar"
    assert LEVELS == ["scalar", "sse2", "avx2", "avx512"][: len(LEVELS)]


def test_contact_fields():
    c = boxbed.collide(ONE, np.array([0.5, 2, 0, 2, 2], np.float32))
    assert c.dtype.names == ("position", "normal", "separation", "feature")
    assert c.dtype["position"].shape == (2,) and c.dtype["feature"].shape == (4,)
    assert c.dtype["feature"].base == np.int32 and c.dtype["separation"] == np.float32


@pytest.mark.parametrize(
    "b, reached, axis, kept",
    [
        pytest.param([0.5, 2, 0, 2, 2], "contacts", "FaceAY", 2, id="touching"),
        pytest.param([5, 0, 0, 2, 2], "separated", "none", 0, id="apart"),
        pytest.param([1.5, 1.5, 0.3, 2, 2], "contacts", None, None, id="corner"),
    ],
)
def test_reference_reports_the_stages(b, reached, axis, kept):
    b = np.array(b, np.float32)
    t = boxbed.reference(ONE, b)
    assert t["reached"] == reached
    assert t["face_separations"].shape == (2, 2)
    faces = [] if reached == "separated" else ["FaceAY", "FaceBX", "FaceBY"]
    assert [c["candidate"] for c in t["comparisons"]] == faces
    if axis is not None:
        assert t["axis"] == axis
    if kept is not None:
        assert int(t["kept"].sum()) == kept == len(t["contacts"])
    if reached == "separated":
        assert len(t["incident"]) == 0 and len(t["first_clip"]) == 0 and len(t["on_face"]) == 0
    else:
        assert len(t["incident"]) == 2
    np.testing.assert_array_equal(bits(t["contacts"]), bits(boxbed.collide(ONE, b)))


def test_importing_boxbed_leaves_matplotlib_alone():
    code = "import sys, boxbed; assert callable(boxbed.plot); sys.exit('matplotlib' in sys.modules)"
    assert subprocess.run([sys.executable, "-c", code]).returncode == 0


def test_plot_stays_the_function_once_the_drawing_is_loaded():
    if not (Path(boxbed.__file__).parent / "plot.py").exists():
        pytest.skip("the drawing module is not in this package")
    pytest.importorskip("matplotlib")
    import matplotlib

    matplotlib.use("Agg")
    from matplotlib.figure import Figure

    entry = boxbed.plot
    for _ in range(2):
        boxbed.plot(Figure().add_subplot(), ONE, np.array([0.5, 2, 0, 2, 2], np.float32))
        assert boxbed.plot is entry


# ---- threads --------------------------------------------------------------------


def test_collide_pairs_lets_other_threads_run():
    # With a switch interval this long the interpreter never takes the GIL
    # from a thread: this one counts only while the worker has let it go,
    # and the worker lets it go only inside collide_pairs.
    a, b = hostile_pairs(1_000_000, seed=11)
    ticks = [0]
    seen = []
    go, done = threading.Event(), threading.Event()

    def work():
        go.set()
        for _ in range(5):
            before = ticks[0]
            boxbed.collide_pairs(a, b)
            seen.append(ticks[0] - before)
            if seen[-1] > 0:
                break
        done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        go.wait()
        while not done.is_set():
            ticks[0] += 1
            time.sleep(0)  # lets the worker back in once its call is over
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert max(seen) > 0, "nothing else ran while collide_pairs worked"


def test_threads_on_different_levels_finish_with_the_cores_results():
    a, b = hostile_pairs(20_000, seed=12)
    want, want_counts = _boxbed._collide_each(a, b)
    want = want.view(CORE_CONTACT).reshape(len(a), 2)
    failures = []

    def run(level):
        for _ in range(5):
            got, counts = boxbed.collide_pairs(a, b, simd=level)
            ok = valid_slots(counts)
            if not (np.array_equal(counts, want_counts) and np.array_equal(bits(got)[ok], bits(want)[ok])):
                failures.append(level)

    threads = [threading.Thread(target=run, args=(lv,)) for lv in LEVELS * 2]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
