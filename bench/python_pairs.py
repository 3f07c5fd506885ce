"""boxbed.collide_pairs timed from Python against CollideBoxPairs timed in C++
on the same pairs in the same order.

    python_pairs.py --cxx PROGRAM [--pairs N] [--rounds R] [--seed S]

Draws N random pairs (sizes 0.5-4, positions in a 4x4 area, angles 0-2pi; a
fixed seed), writes them to a file for PROGRAM (boxbed_pairs_bench), and in two
alternating turns runs PROGRAM on the file and times collide_pairs on them,
each R times after one pass that is not counted; prints both times per pair and
their ratio. Best of the rounds is the headline (a shared machine only ever
slows a pass down); the medians are printed beside it.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import boxbed


def random_pairs(n, seed):
    rng = np.random.default_rng(seed)

    def boxes():
        rows = np.empty((n, 5), np.float32)
        rows[:, 0:2] = rng.uniform(0.0, 4.0, (n, 2))
        rows[:, 2] = rng.uniform(0.0, 2 * np.pi, n)
        rows[:, 3:5] = rng.uniform(0.5, 4.0, (n, 2))
        return rows

    return boxes(), boxes()


def time_python(a, b, rounds):
    """ns per pair of each counted pass; the arrays are contiguous float32,
    handed over as they are (no copy, no per-pair object)."""
    n = len(a)
    boxbed.collide_pairs(a, b)
    out = []
    for _ in range(rounds):
        t0 = time.perf_counter_ns()
        contacts, counts = boxbed.collide_pairs(a, b)
        t1 = time.perf_counter_ns()
        out.append((t1 - t0) / n)
        del contacts, counts
    return out


def write_pairs(path, a, b):
    with open(path, "wb") as f:
        a.tofile(f)
        b.tofile(f)


def time_cxx(program, path, rounds):
    """ns per pair of each counted pass, and the level the batch ran on."""
    try:
        r = subprocess.run([program, path, str(rounds)], capture_output=True, text=True)
    except OSError as e:
        sys.exit(f"cannot run {program}: {e.strerror}")
    if r.returncode != 0:
        sys.exit(f"{program} failed: {r.stderr.strip()}")
    words = r.stdout.split()
    fields = dict(zip(words[0::2], words[1::2]))
    return [float(fields["best_ns"]), float(fields["median_ns"])], fields["simd"]


def model_name():
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
    except OSError:
        return "unknown"
    for line in out.splitlines():
        if line.startswith("Model name:"):
            return line.split(":", 1)[1].strip()
    return "unknown"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--cxx", required=True, help="the boxbed_pairs_bench program")
    p.add_argument("--pairs", type=int, default=1_000_000)
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--seed", type=int, default=2023)
    args = p.parse_args()
    if args.pairs < 1 or args.rounds < 1:
        p.error("--pairs and --rounds must be positive")

    a, b = random_pairs(args.pairs, args.seed)
    # Two turns each, alternating, so that a shared machine's slow spell
    # does not fall on one side only.
    cxx, py = [], []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "pairs.f32")
        write_pairs(path, a, b)
        for _ in range(2):
            times, simd = time_cxx(args.cxx, path, args.rounds)
            cxx.append(times)
            py += time_python(a, b, args.rounds)
    cxx_best, cxx_median = min(t[0] for t in cxx), statistics.median(t[1] for t in cxx)
    py_best, py_median = min(py), statistics.median(py)

    print(f"collide_pairs from Python against CollideBoxPairs in C++: {args.pairs} pairs, "
          f"2 x {args.rounds} rounds, {simd}, {model_name()}")
    print(f"{'':26}{'best ns/pair':>14}{'median ns/pair':>16}")
    print(f"{'CollideBoxPairs (C++)':26}{cxx_best:14.2f}{cxx_median:16.2f}")
    print(f"{'collide_pairs (Python)':26}{py_best:14.2f}{py_median:16.2f}")
    print(f"{'ratio Python / C++':26}{py_best / cxx_best:14.3f}{py_median / cxx_median:16.3f}")


if __name__ == "__main__":
    main()
