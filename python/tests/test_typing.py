"""The package's annotations hold, for Linux and for Windows alike."""

import os
import subprocess
import sys

import pytest

import qztalvex


@pytest.mark.parametrize("platform", ["linux", "win32"])
def test_the_package_type_checks_strictly(platform):
    pytest.importorskip("mypy", reason="mypy is not installed (Debian: mypy)")
    package = os.path.dirname(os.path.abspath(qztalvex.__file__))
    run = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", os.devnull,
                          "--platform", platform, package],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
