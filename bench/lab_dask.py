"""The lab's figures: pairs a second on the random and resting families, with
core alone and with core and chipmunk, under the referee made for two boxes
and under GEOS; then the same run in one process (two threads) and on a
two-worker LocalCluster already started (Dask's own cost), with the time the
cluster takes to start said apart; and the peak memory of one process and of
each worker at two pair counts (it must stay flat in the count).

    PYTHONPATH=build/bench/python /usr/bin/python3 bench/lab_dask.py [--count N] [--dask-count N]
"""

import argparse
import json
import os
import platform
import subprocess
import sys
import time

SKIP = {"ns_per_pair", "ns_per_pair_range", "timed_pairs", "provenance"}


def processor():
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def one_process(settings):
    """The run in a process of its own: seconds and peak resident memory (MB)."""
    code = ("import json, resource, sys, time, boxbed.lab as lab\n"
            "s = json.loads(sys.argv[1]); t = time.perf_counter(); lab.run(**s)\n"
            "print(time.perf_counter() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)")
    out = subprocess.run([sys.executable, "-c", code, json.dumps(settings)], capture_output=True, text=True,
                         check=True).stdout.split()
    return float(out[0]), float(out[1])


def worker_peak():
    import resource
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=100000, help="pairs per family for the referees' table")
    parser.add_argument("--dask-count", type=int, default=500000, help="pairs per family (two families) on Dask")
    args = parser.parse_args()
    import boxbed.lab as lab
    from distributed import Client, LocalCluster

    print(f"The lab on {processor()}, {os.cpu_count()} cores; pairs a second, one process, every core")
    print(f"{'family':10s} {'contenders':16s} {'referee':8s} {'pairs/s':>12s}")
    for family in ("random", "resting"):
        for contenders in (["core"], ["core", "chipmunk"]):
            seconds = {}
            for referee in ("boxes", "geos"):
                seconds[referee], _ = one_process(dict(families=[family], count=args.count, contenders=contenders,
                                                       referee=referee, repetitions=1))
                print(f"{family:10s} {'+'.join(contenders):16s} {referee:8s} {args.count / seconds[referee]:12,.0f}")
            print(f"{'':36s} the referee made for two boxes: {seconds['geos'] / seconds['boxes']:.1f}x GEOS's speed")

    settings = dict(families=["random", "resting"], count=args.dask_count, contenders=["core", "chipmunk"],
                    repetitions=1)
    pairs = 2 * args.dask_count
    start = time.perf_counter()
    here = lab.run(**settings, threads=2)
    one = time.perf_counter() - start
    start = time.perf_counter()
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                           host="127.0.0.1")
    client = Client(cluster)
    up = time.perf_counter() - start
    # A small run first: the module loaded on each worker before timing, and
    # the workers' memory after a tenth of the pairs.
    lab.run(**dict(settings, count=args.dask_count // 10), client=client)
    peaks_small = client.run(worker_peak)
    start = time.perf_counter()
    there = lab.run(**settings, client=client)
    spread = time.perf_counter() - start
    peaks_large = client.run(worker_peak)
    same = [{k: v for k, v in s.items() if k not in SKIP} for s in here] == \
           [{k: v for k, v in s.items() if k not in SKIP} for s in there]
    print(f"\nrandom + resting x {args.dask_count} pairs, core and chipmunk:")
    print(f"  one process, two threads       {one:7.2f} s  {pairs / one:12,.0f} pairs/s")
    print(f"  LocalCluster, two workers      {spread:7.2f} s  {pairs / spread:12,.0f} pairs/s"
          f"  ({(spread / one - 1) * 100:+.0f}%; the cluster took {up:.1f} s to start)")
    print(f"  the two runs agree: {'yes' if same else 'NO'}")
    client.close()
    cluster.close()

    print("\npeak resident memory, core and chipmunk on random:")
    for count in (args.count, 10 * args.count):
        _, mb = one_process(dict(families=["random"], count=count, contenders=["core", "chipmunk"], repetitions=1))
        print(f"  one process, {count:>9,} pairs  {mb:7.1f} MB")
    print(f"  each worker after a Dask run of {pairs // 10:,} pairs: "
          + ", ".join(f"{mb:.1f} MB" for mb in peaks_small.values()))
    print(f"  each worker after the Dask run of {pairs:,} pairs: "
          + ", ".join(f"{mb:.1f} MB" for mb in peaks_large.values()))


if __name__ == "__main__":
    main()
