"""The lab on a Dask cluster: shards on a LocalCluster of two worker processes
merge into exactly the one-process run, a worker killed mid-run changes
nothing, a contender's failure names its shard and pairs, and an address
where nothing answers is said to be so within 15 s."""

import json
import os
import re
import pty
import select
import signal
import socket
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import boxbed
import boxbed.lab as lab

distributed = pytest.importorskip("distributed")

pytestmark = [
    pytest.mark.skipif(not hasattr(boxbed._boxbed, "_lab_run"), reason="this build has no lab"),
    # Worker processes under the sanitizers' run-time take longer to start than
    # the cluster waits; the C++ they run is the one-process run's, which the
    # sanitized build tests.
    pytest.mark.skipif(os.environ.get("BOXBED_SANITIZED") == "1", reason="not under the sanitizers"),
    # Debian's tornado and distributed disagree on event loops; not ours.
    pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning"),
]

NOT_COMPARED = {"ns_per_pair", "ns_per_pair_range", "timed_pairs", "provenance"}


def without_timing(summaries):
    return [{k: v for k, v in s.items() if k not in NOT_COMPARED} for s in summaries]


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                       host="127.0.0.1")
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def test_shards_on_two_workers_are_the_one_process_run(client):
    settings = dict(families=["random", "small-large"], count=20000, seed=5, repetitions=1)
    here = lab.run(**settings)
    there = lab.run(**settings, client=client)
    assert without_timing(there.summaries) == without_timing(here.summaries)
    assert there.summaries[0]["shards"] == 1 and there.summaries[0]["pairs"] == 20000


def slow_nothing(delay):
    # A closure, so cloudpickle carries it to the workers by value.
    def nothing(a, b):
        time.sleep(delay)
        n = len(a)
        return np.zeros(n, np.int32), np.zeros(n, boxbed.manifold_dtype)
    return nothing


def test_a_worker_killed_mid_run_changes_nothing(client):
    settings = dict(families=["random", "corner"], count=6000, seed=9, repetitions=1,
                    contenders=["core", {"slow": slow_nothing(0.03)}])
    here = lab.run(**settings)
    pids = client.run(os.getpid)
    got, failed = [], []

    def work():
        try:
            got.append(lab.run(**settings, client=client))
        except BaseException as e:  # handed to the test's thread
            failed.append(e)

    worker = threading.Thread(target=work)
    worker.start()
    # Both workers busy with their first shards, then one gone.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not any(client.processing().values()):
        time.sleep(0.05)
    time.sleep(0.5)
    victim = sorted(pids.values())[0]
    os.kill(victim, signal.SIGKILL)
    worker.join(120)
    assert not worker.is_alive() and not failed, failed
    assert without_timing(got[0].summaries) == without_timing(here.summaries)
    assert victim not in client.run(os.getpid).values(), "the worker was killed and replaced"


def test_a_failing_contender_names_its_shard_and_pairs(client):
    def broken(a, b):
        raise KeyError("not here")

    with pytest.raises(KeyError) as info:
        lab.run(families=["resting"], count=2000, contenders={"broken": broken}, client=client)
    notes = " ".join(getattr(info.value, "__notes__", []))
    assert "broken" in notes and "of resting" in notes and " of 8" in notes and "shard " in notes


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_an_address_where_nothing_answers_is_a_clear_error_within_15_s():
    start = time.monotonic()
    r = subprocess.run([sys.executable, "-m", "boxbed.lab", "--dask", f"tcp://127.0.0.1:{free_port()}",
                        "--family", "random", "--count", "10"], capture_output=True, text=True, timeout=60)
    assert time.monotonic() - start < 15
    assert r.returncode == 2 and r.stdout == ""
    assert "no Dask scheduler answers at tcp://127.0.0.1:" in r.stderr


def test_the_command_line_on_a_local_cluster_shows_progress_and_prints_the_run():
    words = ["--family", "corner", "--count", "3000", "--contender", "core", "--repetitions", "1", "--json"]
    here = subprocess.run([sys.executable, "-m", "boxbed.lab", *words], capture_output=True, text=True)
    main, side = pty.openpty()
    p = subprocess.Popen([sys.executable, "-m", "boxbed.lab", "--dask", "local", *words], stdout=subprocess.PIPE,
                         stderr=side, text=True)
    os.close(side)
    seen = b""
    while True:
        ready, _, _ = select.select([main], [], [], 60)
        if not ready:
            break
        try:
            chunk = os.read(main, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    out = p.stdout.read()
    assert p.wait(60) == 0, seen.decode(errors="replace")
    assert re.search(rb"shards 1 of \d+, [\d,]+ pairs a second", seen), seen
    assert without_timing([json.loads(x) for x in out.splitlines()]) == \
        without_timing([json.loads(x) for x in here.stdout.splitlines()])


@pytest.mark.parametrize("words, message", [
    (["--shard", "0/2"], "leave out --shard"),
    (["--per-pair", "--json"], "--per-pair is not available with --dask"),
    (["--dask"], "needs an address"),
])
def test_the_command_line_refuses_what_a_cluster_run_cannot_do(words, message):
    r = subprocess.run([sys.executable, "-m", "boxbed.lab", "--dask", "local", *words], capture_output=True,
                       text=True, timeout=60)
    assert r.returncode == 2 and message in r.stderr
