"""The lab in one process against the same run on a LocalCluster of one worker
process per core: wall time and pairs a second for each, the cluster's
start-up apart, and whether the two runs agree (they must, but for timing).

    PYTHONPATH=build/bench/python /usr/bin/python3 bench/lab_dask.py [--count N]
"""

import argparse
import os
import platform
import subprocess
import time


def processor():
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("Model name:"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=200000, help="pairs per family")
    parser.add_argument("--families", default="random,resting")
    args = parser.parse_args()
    import boxbed.lab as lab
    from distributed import Client, LocalCluster

    families = args.families.split(",")
    settings = dict(families=families, count=args.count, contenders=["core", "chipmunk"], repetitions=1)
    pairs = args.count * len(families)
    cores = os.cpu_count() or 1

    start = time.perf_counter()
    here = lab.run(**settings)
    one = time.perf_counter() - start

    start = time.perf_counter()
    cluster = LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, dashboard_address=None)
    client = Client(cluster)
    up = time.perf_counter() - start
    start = time.perf_counter()
    there = lab.run(**settings, client=client)
    spread = time.perf_counter() - start
    client.close()
    cluster.close()

    skip = {"ns_per_pair", "ns_per_pair_range", "timed_pairs", "provenance"}
    same = [{k: v for k, v in s.items() if k not in skip} for s in here.summaries] == \
           [{k: v for k, v in s.items() if k not in skip} for s in there.summaries]
    print(f"The lab, {', '.join(families)} x {args.count} pairs, core and chipmunk, on {processor()} ({cores} cores)")
    print(f"{'one process, ' + str(cores) + ' threads':36s} {one:8.2f} s  {pairs / one:12,.0f} pairs/s")
    print(f"{'LocalCluster, ' + str(cores) + ' workers':36s} {spread:8.2f} s  {pairs / spread:12,.0f} pairs/s"
          f"  (+{up:.1f} s to start it)")
    print(f"the two runs agree: {'yes' if same else 'NO'}")


if __name__ == "__main__":
    main()
