"""boxbed.lab beyond run(): the families and their pairs as the C++ lab makes
them, the per-pair metrics for a loop of one's own, a run's result written as
boxbed-lab writes it, merges that refuse what does not belong, and
python3 -m boxbed.lab as boxbed-lab."""

import json
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import boxbed
import boxbed.lab as lab

ROOT = Path(__file__).resolve().parents[2]
LAB = os.environ.get("BOXBED_LAB_PROGRAM")

pytestmark = pytest.mark.skipif(not hasattr(boxbed._boxbed, "_lab_run"), reason="this build has no lab")




def module_lab(*words, **kw):
    """python3 -m boxbed.lab on these words."""
    return subprocess.run([sys.executable, "-m", "boxbed.lab", *map(str, words)], capture_output=True, text=True,
                          **kw)


def per_pair_rows(*words):
    r = module_lab("--per-pair", "--json", "--repetitions", "1", *words)
    assert r.returncode == 0, r.stderr
    return [json.loads(line) for line in r.stdout.splitlines() if line.startswith('{"index"')]


def test_families_are_named_and_described():
    families = lab.families()
    assert list(families)[:2] == ["random", "resting"] and len(families) == 9
    assert all(isinstance(d, str) and d for d in families.values())


@pytest.mark.parametrize("family, shard", [("random", (0, 1)), ("small-large", (2, 3)), ("touching", (0, 4))])
def test_pairs_are_the_labs_own_in_its_order(family, shard):
    a, b = lab.pairs(family, 50, seed=7, shard=shard)
    k, n = shard
    assert a.dtype == np.float32 and a.shape == b.shape == (len(range(k, 50, n)), 5)
    rows = per_pair_rows("--family", family, "--count", 50, "--seed", 7, "--shard", f"{k}/{n}",
                         "--contender", "core")
    assert [r["index"] for r in rows] == list(range(k, 50, n))
    assert [r["case"] for r in rows] == [boxbed.format_case(x, y) for x, y in zip(a, b)]


def test_pairs_refuse_what_is_not_a_family_or_shard():
    with pytest.raises(ValueError, match='no family "nope"; the families are random'):
        lab.pairs("nope", 3)
    with pytest.raises(ValueError, match="shard"):
        lab.pairs("random", 3, shard=(3, 3))
    assert lab.pairs("random", 0)[0].shape == (0, 5)


def test_judge_gives_the_metrics_a_run_sums(twin):
    a, b = lab.pairs("resting", 600, seed=3)
    counts, manifolds = twin(a, b)
    m = lab.judge(a, b, counts, manifolds, collide=twin, features=True)
    assert m.dtype == lab.judge_dtype and len(m) == 600
    [s] = lab.run(families=["resting"], count=600, seed=3, repetitions=1,
                  contenders={"twin": {"collide": twin, "features": True}})
    assert s["overlapping"] == m["overlapping"].sum()
    assert s["missed"] == m["missed"].sum() and s["phantom"] == m["phantom"].sum()
    assert s["coherence"]["pairs"] == m["coherence_judged"].sum()
    assert s["coherence"]["feature_changes"] == m["features_changed"].sum()
    for field, name in [("normal_error", "normal_error"), ("depth_error", "depth_error"), ("shift", "shift")]:
        values = m[field][~np.isnan(m[field])]
        assert s[name]["n"] == len(values), field
        if len(values):
            assert s[name]["max"] == pytest.approx(values.max(), rel=1e-12), field


def test_judge_without_the_function_leaves_what_needs_it_undecided(twin):
    a, b = lab.pairs("random", 200, seed=1)
    counts, manifolds = twin(a, b)
    m = lab.judge(a, b, counts, manifolds)
    assert np.isnan(m["shift"]).all() and np.isnan(m["swap_angle"]).all() and not m["coherence_judged"].any()
    assert (m["count"] == counts).all() and m["overlapping"].any()
    assert m["case"][0] == boxbed.format_case(a[0], b[0])


def test_judge_names_a_broken_answer_and_refuses_wrong_shapes():
    a, b = lab.pairs("random", 4)
    manifolds = np.zeros(4, boxbed.manifold_dtype)
    counts = np.array([0, 3, 1, 0], np.int32)
    manifolds["nx"][2] = 0.5
    m = lab.judge(a, b, counts, manifolds)
    assert m["invalid"][0] is None and "count" in m["invalid"][1] and m["invalid"][2]
    with pytest.raises(ValueError, match=r"\(N, 5\)"):
        lab.judge(a[:, :4], b, counts, manifolds)
    with pytest.raises(ValueError, match="counts"):
        lab.judge(a, b, counts[:3], manifolds)
    with pytest.raises(ValueError, match="referee"):
        lab.judge(a, b, counts, manifolds, referee="eyes")


def test_a_result_writes_as_the_program_does(tmp_path):
    result = lab.run(families=["random", "corner"], count=400, contenders=["core"], repetitions=1)
    assert isinstance(result, lab.LabResult) and len(result.summaries) == 2
    assert result[0] is result.summaries[0]
    lines = result.to_json().splitlines()
    assert [json.loads(x) for x in lines] == result.summaries
    table = result.table()
    assert table.splitlines()[0].split()[:2] == ["family", "contender"] or "random" in table
    assert "corner" in table and "core" in table
    result.write_html(tmp_path / "report.html")
    html = (tmp_path / "report.html").read_text()
    assert html.startswith("<!DOCTYPE html>") and "corner" in html


def shards_of(n, **kw):
    return [lab.run(families=["random", "stacked"], count=900, contenders=["core"], repetitions=1, shard=(k, n), **kw)
            for k in range(n)]


NOT_COMPARED = {"ns_per_pair", "ns_per_pair_range", "timed_pairs", "provenance"}


def same_but_timing(x, y):
    return [{k: v for k, v in s.items() if k not in NOT_COMPARED} for s in x] == \
           [{k: v for k, v in s.items() if k not in NOT_COMPARED} for s in y]


def test_merging_the_shards_gives_the_whole_run():
    whole = lab.run(families=["random", "stacked"], count=900, contenders=["core"], repetitions=1)
    merged = lab.merge(shards_of(3)[::-1])
    assert same_but_timing(merged.summaries, whole.summaries)
    # From dicts and from JSON text alike.
    parts = shards_of(2)
    assert same_but_timing(lab.merge([s for p in parts for s in p.summaries]).summaries, whole.summaries)
    assert same_but_timing(lab.merge([p.to_json() for p in parts]).summaries, whole.summaries)


def edited(summaries, **changes):
    out = []
    for s in summaries:
        s = json.loads(json.dumps(s))
        for key, value in changes.items():
            s[key] = value
        out.append(s)
    return out


@pytest.mark.parametrize("change, words", [
    ({"count": 901}, "count"),
    ({"seed": 2}, "seed"),
    ({"referee": "geos"}, "referee"),
    ({"pairs": 2 ** 63 - 1}, "overflow|more pairs|distribution"),
])
def test_merge_refuses_a_shard_of_another_run(change, words, tmp_path):
    a, b = shards_of(2)
    with pytest.raises(ValueError, match=words):
        lab.merge([a, edited(b.summaries, **change)])
    # The program refuses it too, with status 2.
    (tmp_path / "a.json").write_text(a.to_json())
    (tmp_path / "b.json").write_text("".join(json.dumps(s) + "\n" for s in edited(b.summaries, **change)))
    r = module_lab("--lab-merge", tmp_path / "a.json", tmp_path / "b.json")
    assert r.returncode == 2 and r.stdout == "", r.stderr


def test_merge_refuses_a_missing_or_repeated_shard():
    a, b, c = shards_of(3)
    with pytest.raises(ValueError, match="shard 2 of 3 is missing"):
        lab.merge([a, b])
    with pytest.raises(ValueError, match="given twice"):
        lab.merge([a, b, c, b])
    with pytest.raises(ValueError, match="not a lab summary"):
        lab.merge(["{\"family\": 1}"])


@pytest.mark.skipif(not LAB, reason="boxbed-lab is not built")
def test_the_module_runs_as_the_program_does():
    words = ["--family", "corner", "--count", "300", "--contender", "core", "--repetitions", "1", "--json"]
    mine = module_lab(*words)
    theirs = subprocess.run([LAB, *words], capture_output=True, text=True)
    assert mine.returncode == theirs.returncode == 0, mine.stderr
    assert same_but_timing([json.loads(x) for x in mine.stdout.splitlines()],
                           [json.loads(x) for x in theirs.stdout.splitlines()])
    bad = module_lab("--count", "lots")
    assert bad.returncode == 2 and bad.stderr.startswith("python3 -m boxbed.lab: ")
    usage = module_lab("--help")
    assert usage.returncode == 0 and "--dask ADDRESS|local" in usage.stdout


def test_judge_asks_collide_as_a_run_asks_a_contender():
    a, b = lab.pairs("random", 8)
    counts, manifolds = np.zeros(8, np.int32), np.zeros(8, boxbed.manifold_dtype)
    with pytest.raises(TypeError, match="tuple of two"):
        lab.judge(a, b, counts, manifolds, collide=lambda x, y: None)
    with pytest.raises(KeyError):
        lab.judge(a, b, counts, manifolds, collide=lambda x, y: {}["missing"])
