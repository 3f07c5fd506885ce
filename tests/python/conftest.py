"""What the Python tests share: examples/contender/plain_sat.py, the NumPy
twin of the C example contender, run from its file (it is no package)."""

import runpy
from pathlib import Path

import pytest

PLAIN_SAT = Path(__file__).resolve().parents[2] / "examples" / "contender" / "plain_sat.py"


@pytest.fixture(scope="session")
def twin():
    return runpy.run_path(str(PLAIN_SAT))["plain_sat"]
