"""boxbed.lab.run: the lab from Python, with library contenders and Python
functions judged beside the built-in ones; the C example and its NumPy twin
get the same metrics; a function that misbehaves stops the run with Python's
own error."""

import math
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import boxbed
import boxbed.lab as lab

ROOT = Path(__file__).resolve().parents[2]
COUNT = 1500

pytestmark = pytest.mark.skipif(not hasattr(boxbed._boxbed, "_lab_run"), reason="this build has no lab")


@pytest.fixture(scope="module")
def plain_sat_library(tmp_path_factory):
    if shutil.which("cc") is None:
        pytest.skip("no C compiler (cc)")
    out = tmp_path_factory.mktemp("lab") / "plain_sat.so"
    line = f"cc -std=c99 -O2 -shared -fPIC -I src examples/contender/plain_sat.c -o {out} -lm"
    r = subprocess.run(line.split(), cwd=ROOT, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return str(out)




def by_contender(summaries):
    out = {}
    for s in summaries:
        out.setdefault(s["contender"]["name"], {})[s["family"]] = s
    return out


# Every field but the timing, the provenance and what names the contender.
SKIP = {"ns_per_pair", "ns_per_pair_range", "timed_pairs", "provenance", "contender", "rules"}


def assert_same(x, y, where):
    if isinstance(x, dict):
        assert isinstance(y, dict) and set(x) - SKIP == set(y) - SKIP, where
        for k in x:
            if k not in SKIP:
                assert_same(x[k], y[k], f"{where}.{k}")
    elif isinstance(x, list):
        assert isinstance(y, list) and len(x) == len(y), where
        for i, (a, b) in enumerate(zip(x, y)):
            assert_same(a, b, f"{where}[{i}]")
    elif isinstance(x, float) and isinstance(y, float):
        assert x == pytest.approx(y, rel=1e-6, abs=1e-12) or (math.isnan(x) and math.isnan(y)), where
    else:
        assert x == y, where


def test_the_c_example_and_its_numpy_twin_get_the_same_metrics_and_miss_nothing(plain_sat_library, twin):
    summaries = lab.run(count=COUNT, threads=2, repetitions=1,
                        contenders=["core", plain_sat_library,
                                    {"twin": {"collide": twin, "features": True, "description": "the NumPy twin"}}])
    got = by_contender(summaries)
    assert set(got) == {"core", "plain_sat", "twin"}
    assert len(got["plain_sat"]) == 9
    for family, c in got["plain_sat"].items():
        assert c["missed"] == 0 and c["invalid"] == 0, family
        assert_same(c, got["twin"][family], family)
    assert got["twin"]["random"]["contender"]["description"] == "the NumPy twin"
    # Each in its own colour, from its record.
    colours = {name: rows["random"]["contender"]["colour"] for name, rows in got.items()}
    assert len(set(colours.values())) == 3


def test_names_paths_and_functions_keep_their_order():
    def none(a, b):
        n = len(a)
        return np.zeros(n, np.int32), np.zeros(n, boxbed.manifold_dtype)

    summaries = lab.run(families=["random"], count=300, contenders=[{"nothing": none}, "core"], repetitions=1)
    assert [s["contender"]["name"] for s in summaries] == ["nothing", "core"]
    nothing = summaries[0]
    assert nothing["missed"] == nothing["overlapping"] > 0
    assert nothing["provenance"]["contenders"] == "python:nothing core"


def test_an_exception_stops_the_run_and_says_which_pairs():
    calls = []

    def broken(a, b):
        calls.append(len(a))
        raise KeyError("not here")

    with pytest.raises(KeyError) as info:
        lab.run(families=["resting"], count=700, contenders={"broken": broken}, threads=1)
    notes = " ".join(getattr(info.value, "__notes__", []))
    assert "broken" in notes and "pairs 0 to 255 of resting" in notes
    assert calls == [256], "the first failure ends the run"


@pytest.mark.parametrize(
    "result, error, words",
    [
        (lambda n: None, TypeError, "tuple of two"),
        (lambda n: (np.zeros(n, np.int32),), TypeError, "tuple of two"),
        (lambda n: ([0] * n, np.zeros(n, boxbed.manifold_dtype)), TypeError, "NumPy arrays"),
        (lambda n: (np.zeros(n, np.float32), np.zeros(n, boxbed.manifold_dtype)), TypeError, "int32"),
        (lambda n: (np.zeros(n + 1, np.int32), np.zeros(n, boxbed.manifold_dtype)), ValueError, f"shape"),
        (lambda n: (np.zeros(n, np.int32), np.zeros(n, boxbed.contact_dtype)), TypeError, "manifold_dtype"),
        (lambda n: (np.zeros(n, np.int32), np.zeros((n, 1), boxbed.manifold_dtype)), ValueError, "shape"),
    ],
)
def test_a_result_of_the_wrong_shape_or_kind_says_what_was_expected(result, error, words):
    with pytest.raises(error, match=words):
        lab.run(families=["random"], count=50, contenders={"wrong": lambda a, b: result(len(a))})


def test_answers_that_break_the_contract_are_invalid_not_fatal():
    def liar(a, b):
        n = len(a)
        m = np.zeros(n, boxbed.manifold_dtype)
        counts = np.zeros(n, np.int32)
        counts[::3] = 3           # a count outside 0..2
        m["nx"][1::3] = 0.5       # a normal of length 0.5
        counts[1::3] = 1
        return counts, m

    [s] = lab.run(families=["random"], count=300, contenders={"liar": liar}, repetitions=1)
    # In batches of 256 and 44, two pairs of every three in each.
    assert s["invalid"] == sum(len(range(0, n, 3)) + len(range(1, n, 3)) for n in (256, 44))
    assert s["normal_error"]["n"] == 0 and s["outside"]["n"] == 0, "an invalid pair is judged on nothing else"
    assert len(s["worst"]["invalid"]) == 10


def test_bad_settings_are_value_errors():
    with pytest.raises(ValueError, match="--family needs one of"):
        lab.run(families=["nonsense"], count=10)
    with pytest.raises(ValueError, match="no contender"):
        lab.run(families=["random"], count=10, contenders=["nonsense"])
    with pytest.raises(ValueError, match="1 to 32"):
        lab.run(families=["random"], count=10, contenders={"Bad Name": lambda a, b: None})
    with pytest.raises(TypeError):
        lab.run(families=["random"], count=10, contenders=[42])
    with pytest.raises(ValueError, match="needs cases"):
        lab.run(families=["random"], count=10, contenders=["recorded"])
