"""boxbed.lab: the lab from Python.

run() judges contenders over the lab's families (or a case file) against the
referee, exactly as boxbed-lab does, and returns its summaries: one dict per
family and contender, with the fields of boxbed-lab --json.

A contender is a name the lab knows ("core", "chipmunk", "rules:REL,ABS,SCALE",
"recorded" with cases=...), the path of a library exporting
boxbed_contender_v1 (<boxbed/contender.h>), or a Python function given in a
dict, {"name": function}. The function gets two (N, 5) float32 arrays, the
rows [x, y, angle, width, height] of boxes a and b (pair i is a[i], b[i]), and
returns (counts, manifolds): int32 (N,), and a structured array of
boxbed.manifold_dtype. A dict's value may also be a dict,
{"collide": function, "features": True, "description": "..."}, for a
function whose feature keys mean something (they then count in coherence).

A Python exception stops the run and is raised again, with a note of the
pairs it happened on.
"""

import json

from . import _boxbed

__all__ = ["run"]


def _items(contenders):
    """The contenders in order: specs as str, functions as
    (name, function, features, description, identity)."""
    if contenders is None:
        return []
    if isinstance(contenders, (str, dict)) or callable(contenders):
        contenders = [contenders]
    items = []
    for c in contenders:
        if isinstance(c, str):
            items.append(c)
        elif isinstance(c, dict):
            for name, value in c.items():
                if not isinstance(name, str):
                    raise TypeError(f"a contender's name must be a str, not {type(name).__name__}")
                features, description = False, None
                function = value
                if isinstance(value, dict):
                    unknown = set(value) - {"collide", "features", "description"}
                    if unknown:
                        raise ValueError(f"contender {name}: unknown keys {sorted(unknown)}; "
                                         "expected collide, features, description")
                    function = value.get("collide")
                    features = bool(value.get("features", False))
                    description = value.get("description")
                if not callable(function):
                    raise TypeError(f"contender {name}: expected a function, not {type(function).__name__}")
                where = f"{getattr(function, '__module__', '?')}.{getattr(function, '__qualname__', repr(function))}"
                if description is None:
                    description = f"the Python function {where}"
                items.append((name, function, features, str(description).replace("\n", " "), where))
        else:
            raise TypeError("contenders: expected names, library paths and {name: function} dicts, "
                            f"not {type(c).__name__}")
    return items


def _words(families, count, seed, threads, cases, shard, repetitions, referee):
    words = []
    if families is not None:
        if isinstance(families, str):
            families = [families]
        for f in families:
            words += ["--family", str(f)]
    if count is not None:
        words += ["--count", str(int(count))]
    if seed is not None:
        words += ["--seed", str(int(seed))]
    if threads is not None:
        words += ["--threads", str(int(threads))]
    if cases is not None:
        words += ["--cases", str(cases)]
    if shard is not None:
        k, n = shard
        words += ["--shard", f"{int(k)}/{int(n)}"]
    if repetitions is not None:
        words += ["--repetitions", str(int(repetitions))]
    if referee is not None:
        words += ["--referee", str(referee)]
    return words


def run(families=None, count=None, seed=None, contenders=None, threads=None, *, cases=None, shard=None,
        repetitions=None, referee=None):
    """The lab's summaries, one dict per family and contender (boxbed-lab --json's fields).

    families: names as boxbed-lab takes them (None: all); count: pairs per
    family; seed; contenders: see the module's help (None: core and chipmunk);
    threads (None: one per core); cases: a case file instead of the families;
    shard: (k, n); repetitions: timed rounds; referee: "boxes" or "geos".
    """
    if not hasattr(_boxbed, "_lab_run"):
        raise RuntimeError("this build of boxbed has no lab (built with BOXBED_WITH_LAB=OFF)")
    words = _words(families, count, seed, threads, cases, shard, repetitions, referee)
    lines = _boxbed._lab_run(words, _items(contenders))
    return [json.loads(line) for line in lines]
