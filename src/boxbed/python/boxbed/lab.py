"""boxbed.lab: the lab from Python.

families() lists the families; pairs() makes a family's pairs exactly as
boxbed-lab does; judge() gives the per-pair metrics of a contender's answers
for a loop of your own; run() judges contenders over the families (or a case
file) against the referee, as boxbed-lab does, on this machine or on a Dask
cluster (client=...), and merge() puts the shards of one run together.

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
pairs it happened on (and, on a cluster, the shard).

python3 -m boxbed.lab takes boxbed-lab's options, and --dask ADDRESS|local.
"""

import json
import os
import sys
import time

import numpy as np

from . import _boxbed

__all__ = ["LabResult", "families", "judge", "main", "merge", "pairs", "run"]

PROGRAM = "python3 -m boxbed.lab"
# Shards per worker thread on a cluster: enough that a slow or lost worker
# holds up little of the run, few enough that each is worth a task.
SHARDS_PER_THREAD = 4
# How long a Dask scheduler that does not answer is waited for.
CONNECT_SECONDS = 10


def _need_lab():
    if not hasattr(_boxbed, "_lab_run"):
        raise RuntimeError("this build of boxbed has no lab (built with BOXBED_WITH_LAB=OFF)")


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
        words += ["--cases", os.fspath(cases)]
    if shard is not None:
        k, n = shard
        words += ["--shard", f"{int(k)}/{int(n)}"]
    if repetitions is not None:
        words += ["--repetitions", str(int(repetitions))]
    if referee is not None:
        words += ["--referee", str(referee)]
    return words


class LabResult:
    """What a run (or a merge) gave: .summaries, one dict per family and
    contender with the fields of boxbed-lab --json; .table(), .to_json() and
    .write_html(path) write them as boxbed-lab does. It reads as the list of
    its summaries too (len, index, iteration)."""

    def __init__(self, lines, words=None):
        self._lines = list(lines)
        self._words = None if words is None else list(words)
        self.summaries = [json.loads(line) for line in self._lines]

    def table(self):
        """The table boxbed-lab prints."""
        return _boxbed._lab_table(self._lines)

    def to_json(self):
        """The JSON lines boxbed-lab --json prints: one summary a line."""
        return "".join(line + "\n" for line in self._lines)

    def write_html(self, path):
        """Writes the lab's report to path (replaced whole, or left as it was)."""
        _boxbed._lab_write_html(os.fspath(path), self._words, self._lines)

    def __len__(self):
        return len(self.summaries)

    def __getitem__(self, i):
        return self.summaries[i]

    def __iter__(self):
        return iter(self.summaries)

    def __repr__(self):
        return f"<LabResult: {len(self.summaries)} summaries>"


def families():
    """The families, as {name: description}, in the lab's order."""
    _need_lab()
    return dict(_boxbed._lab_families())


def pairs(family, count, seed=1, shard=(0, 1)):
    """The pairs of a family the lab makes for seed: (a, b), float32 (N, 5)
    rows [x, y, angle, width, height], pair i being a[i], b[i]. With shard
    (k, n), the pairs k, k + n, k + 2n, ... below count, in that order, as
    boxbed-lab --shard k/n takes them."""
    _need_lab()
    k, n = shard
    return _boxbed._lab_pairs(str(family), int(count), int(seed), int(k), int(n))


# judge()'s fields, as --per-pair names them.
judge_dtype = np.dtype([
    ("case", "O"), ("count", "<i4"), ("invalid", "O"), ("overlapping", "?"), ("apart", "?"), ("missed", "?"),
    ("phantom", "?"), ("normal_error", "<f8"), ("depth_error", "<f8"), ("outside", "<f8"), ("swap_angle", "<f8"),
    ("swap_points", "<f8"), ("shift", "<f8"), ("coherence_judged", "?"), ("face_changed", "?"),
    ("features_changed", "?"), ("jump", "<f8")])


def judge(a, b, counts, manifolds, *, collide=None, features=False, referee="boxes"):
    """The per-pair metrics of a contender's answers (counts, manifolds) on
    the pairs a[i], b[i]: a structured array of judge_dtype, the fields of
    boxbed-lab --per-pair (NaN where --per-pair writes null; invalid is None
    or how the answer broke the contract).

    The swap, shift and coherence metrics ask the contender about the pairs
    swapped, moved far off and nudged: pass its function as collide for them
    (it is called three times, on a batch each); without it they are NaN and
    coherence_judged is False. features: whether its feature keys mean
    something. referee: "boxes" or "geos"."""
    _need_lab()
    columns = _boxbed._lab_judge(np.asarray(a, dtype=np.float32), np.asarray(b, dtype=np.float32),
                                 np.asarray(counts), np.asarray(manifolds), collide, bool(features), str(referee))
    out = np.empty(len(columns["count"]), dtype=judge_dtype)
    for name in judge_dtype.names:
        out[name] = columns[name]
    return out


def _lines_of(results):
    """Summaries as JSON lines, from LabResults, lists of dicts, dicts, or
    JSON text (boxbed-lab --json's output)."""
    if isinstance(results, (LabResult, dict, str, bytes)):
        results = [results]
    lines = []
    for r in results:
        if isinstance(r, LabResult):
            lines += r._lines
        elif isinstance(r, dict):
            lines.append(json.dumps(r))
        elif isinstance(r, (str, bytes)):
            text = r.decode("utf-8", "backslashreplace") if isinstance(r, bytes) else r
            lines += [line for line in text.splitlines() if line.strip() and not line.startswith(("{\"index\"", "{\"line\""))]
        else:
            lines += _lines_of(list(r))
    return lines


def merge(results):
    """The shards of one run merged exactly, as boxbed-lab --lab-merge merges
    them: a LabResult. Takes LabResults, summaries (dicts) or JSON text.
    Raises ValueError, naming the field and both values, for shards of
    different runs, and for a shard missing or given twice."""
    _need_lab()
    return LabResult(_boxbed._lab_merge(_lines_of(results)))


def _run_shard(words, items, k, n):
    """One shard of a run: its summaries as JSON lines (a Dask task)."""
    try:
        return _boxbed._lab_run(words + ["--shard", f"{k}/{n}"], items)
    except Exception as e:
        if hasattr(e, "add_note"):
            e.add_note(f"boxbed.lab: shard {k} of {n}")
            if any(isinstance(i, str) and "/" in i for i in items):
                e.add_note("boxbed.lab: a library contender's path must exist on every Dask worker")
        raise


class _Progress:
    """Shards done out of all, and pairs a second, on standard error while
    it is a terminal."""

    def __init__(self, shards, pairs, stream=None):
        self.stream = stream if stream is not None else sys.stderr
        self.shown = self.stream.isatty()
        self.shards, self.pairs, self.done, self.start = shards, pairs, 0, time.monotonic()

    def step(self):
        self.done += 1
        if not self.shown:
            return
        seconds = max(time.monotonic() - self.start, 1e-9)
        rate = self.pairs * self.done / self.shards / seconds
        self.stream.write(f"\r\033[K{PROGRAM}: shards {self.done} of {self.shards}, {rate:,.0f} pairs a second")
        self.stream.flush()

    def close(self):
        if self.shown:
            self.stream.write("\r\033[K")
            self.stream.flush()


def _shard_count(client):
    threads = sum(client.nthreads().values())
    if threads < 1:
        raise RuntimeError("the Dask cluster has no workers")
    return SHARDS_PER_THREAD * threads


def _run_on(client, words, items, pairs=0, shards=None):
    """The run on a Dask cluster, cut into shards, merged exactly."""
    n = shards or _shard_count(client)
    futures = [client.submit(_run_shard, words, items, k, n, key=f"boxbed-lab-shard-{k}-of-{n}-{os.getpid()}-{time.time_ns()}",
                             pure=False) for k in range(n)]
    from distributed import as_completed
    progress = _Progress(n, pairs)
    lines = [None] * n
    where = {f.key: k for k, f in enumerate(futures)}
    try:
        for future in as_completed(futures):
            k = where[future.key]
            try:
                lines[k] = future.result()
            except Exception:
                for f in futures:
                    f.cancel()
                raise
            progress.step()
    finally:
        progress.close()
    return _boxbed._lab_merge([line for shard in lines for line in shard])


def run(families=None, count=None, seed=None, contenders=None, threads=None, *, cases=None, shard=None,
        repetitions=None, referee=None, client=None):
    """The lab's run: a LabResult (its .summaries, one dict per family and
    contender, are boxbed-lab --json's).

    families: names as boxbed-lab takes them (None: all); count: pairs per
    family; seed; contenders: see the module's help (None: core and chipmunk);
    threads (None: one per core); cases: a case file instead of the families;
    shard: (k, n); repetitions: timed rounds; referee: "boxes" or "geos".

    client: a distributed.Client. The run is then cut into shards, four a
    worker thread, each a Dask task running the lab on one worker thread;
    the shards are merged exactly (the result equals this machine's run but
    for the timing and the provenance). Python functions travel to the
    workers by cloudpickle; a library's path must exist on every worker."""
    _need_lab()
    items = _items(contenders)
    if client is None:
        words = _words(families, count, seed, threads, cases, shard, repetitions, referee)
        return LabResult(_boxbed._lab_run(words, items), words)
    if shard is not None:
        raise ValueError("shard and client together: on a cluster the run is cut into shards for you")
    words = _words(families, count, seed, 1 if threads is None else threads, cases, None, repetitions, referee)
    asked = _boxbed._lab_parse(words)
    if asked["kind"] != "run":
        raise ValueError(asked["message"] or "not a run of the lab")
    return LabResult(_run_on(client, words, items, asked["pairs"]), words)


def _connect(address):
    """A client of the scheduler at address, or of a LocalCluster on this
    machine ("local": one worker process per core)."""
    from distributed import Client, LocalCluster
    if address == "local":
        cluster = LocalCluster(n_workers=os.cpu_count() or 1, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        return Client(cluster), cluster
    try:
        return Client(address, timeout=f"{CONNECT_SECONDS}s"), None
    except (OSError, TimeoutError) as e:
        raise ConnectionError(f"no Dask scheduler answers at {address} (waited {CONNECT_SECONDS} s): {e}") from None


def _split_dask(argv):
    """(address or None, the other words); --dask ADDRESS or --dask=ADDRESS."""
    address, rest, i = None, [], 0
    while i < len(argv):
        word = argv[i]
        if word == "--dask":
            if i + 1 >= len(argv):
                raise ValueError("--dask needs an address, or local")
            address, i = argv[i + 1], i + 2
            continue
        if word.startswith("--dask="):
            address, i = word[len("--dask="):], i + 1
            continue
        rest.append(word)
        i += 1
    return address, rest


USAGE_DASK = f"""
On a Dask cluster:
  {PROGRAM} --dask ADDRESS|local [options]
      runs the lab as shards, four a worker thread, one Dask task each, and
      merges them exactly; ADDRESS is a scheduler's (tcp://HOST:8786), local
      starts one worker process per core on this machine. A library
      contender's path (and a case file's) must exist on every worker.
"""


def main(argv=None):
    """python3 -m boxbed.lab: boxbed-lab's options, and --dask."""
    argv = list(sys.argv[1:] if argv is None else argv)
    _need_lab()
    try:
        address, words = _split_dask(argv)
    except ValueError as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 2
    sys.stdout.flush()
    if address is None:
        status = _boxbed._lab_main(PROGRAM, words)
        if words and words[0] in ("-h", "--help") or "--help" in words:
            sys.stdout.write(USAGE_DASK)
            sys.stdout.flush()
        return status
    asked = _boxbed._lab_parse(words)
    if asked["kind"] == "error":
        print(f"{PROGRAM}: {asked['message']}\nTry \"{PROGRAM} --help\".", file=sys.stderr)
        return 2
    if asked["kind"] != "run":
        print(f"{PROGRAM}: --dask runs the lab; use it without --help or --lab-merge", file=sys.stderr)
        return 2
    if asked["shards"] != 1:
        print(f"{PROGRAM}: --dask cuts the run into shards itself: leave out --shard", file=sys.stderr)
        return 2
    if asked["per_pair"]:
        print(f"{PROGRAM}: --per-pair is not available with --dask; run boxbed-lab --shard K/N --per-pair per job",
              file=sys.stderr)
        return 2
    shard_words = words + ([] if asked["threads"] else ["--threads", "1"])
    try:
        client, cluster = _connect(address)
    except Exception as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 2
    try:
        lines = _run_on(client, shard_words, [], asked["pairs"])
    except Exception as e:
        print(f"{PROGRAM}: {type(e).__name__}: {e}", file=sys.stderr)
        for note in getattr(e, "__notes__", []):
            print(f"{PROGRAM}: {note}", file=sys.stderr)
        return 2
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return _boxbed._lab_finish(PROGRAM, words, lines)


if __name__ == "__main__":
    # The module proper, not this __main__ copy of it: the shards' tasks
    # must name functions that the workers can import.
    from boxbed.lab import main as _main

    status = _main()
    # Standard output may be closed by the lab's own writing: leave without
    # Python flushing it again.
    sys.stderr.flush()
    try:
        sys.stdout.flush()
    except (OSError, ValueError):
        pass
    os._exit(status)
