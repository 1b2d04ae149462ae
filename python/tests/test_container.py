"""Inside a live 256 MiB memory cgroup the package reports the limit, where
psutil reports the host. Skipped, with the reason, where the machine does not
let the test make a cgroup with a memory limit (no root, or cgroup v2 without
the memory controller handed down)."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import time
from collections.abc import Iterator

import pytest

import qztalvex

LIMIT = 256 << 20

# Moves itself into the cgroup first, then asks both.
CHILD = """
import json, sys
with open(sys.argv[1] + "/cgroup.procs", "w") as procs:
    procs.write("0")
import qztalvex
try:
    import psutil
    host = psutil.virtual_memory().total
except ImportError:
    host = None
with open("/proc/meminfo") as meminfo:
    mem_total = int(meminfo.readline().split()[1]) * 1024
print(json.dumps({"qztalvex": qztalvex.memory().total_physical, "psutil": host,
                  "meminfo": mem_total}))
"""


def own_memory_cgroup() -> tuple[str, str, str]:
    """This process's memory cgroup directory, its limit file's name and the
    hierarchy's mount point."""
    v1 = v2 = None
    with open("/proc/self/cgroup") as lines:
        for line in lines:
            number, controllers, path = line.rstrip("\n").split(":", 2)
            if number == "0" and not controllers:
                v2 = path
            if "memory" in controllers.split(","):
                v1 = path
    if v1 is not None and os.path.exists(f"/sys/fs/cgroup/memory{v1}/memory.limit_in_bytes"):
        return f"/sys/fs/cgroup/memory{v1}", "memory.limit_in_bytes", "/sys/fs/cgroup/memory"
    for mount in ("/sys/fs/cgroup", "/sys/fs/cgroup/unified"):
        directory = mount + ("" if v2 == "/" else v2 or "")
        if v2 and os.path.exists(f"{mount}/cgroup.controllers") and \
                os.path.exists(f"{directory}/cgroup.procs"):
            return directory, "memory.max", mount
    pytest.skip("no v1 memory hierarchy at /sys/fs/cgroup/memory and no cgroup v2 "
                "directory of this process under /sys/fs/cgroup")


def make(path: str) -> None:
    try:
        os.mkdir(path)
    except OSError as error:
        pytest.skip(f"cannot make {path}: {error}")


def remove(path: str) -> None:
    # A cgroup whose last process just left may be busy for a moment.
    for _ in range(100):
        try:
            os.rmdir(path)
            return
        except FileNotFoundError:
            return
        except OSError:
            time.sleep(0.01)


@pytest.fixture(scope="module")
def limited() -> Iterator[str]:
    """A cgroup with a 256 MiB memory limit, removed at the end."""
    own, limit_file, top = own_memory_cgroup()
    name = f"qz-python-{os.getpid()}"
    path = f"{own}/{name}"
    make(path)
    try:
        if not os.path.exists(f"{path}/{limit_file}") and own != top:
            # cgroup v2 hands the memory controller down only below a cgroup
            # without processes of its own: a cgroup beside this one may have it.
            remove(path)
            path = f"{os.path.dirname(own)}/{name}"
            make(path)
        if not os.path.exists(f"{path}/{limit_file}"):
            pytest.skip(f"the memory controller is not handed down below {own} or its parent")
        try:
            with open(f"{path}/{limit_file}", "w") as limit:
                limit.write(str(LIMIT))
        except OSError as error:
            pytest.skip(f"cannot set a memory limit: {error}")
        yield path
    finally:
        remove(path)


@pytest.fixture(scope="module")
def inside(limited: str) -> dict:
    """What a process inside the cgroup is told."""
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(qztalvex.__file__)))
    run = subprocess.run([sys.executable, "-c", CHILD, limited], capture_output=True, text=True,
                         env=dict(os.environ, PYTHONPATH=package_root), timeout=60)
    if run.returncode != 0 and "cgroup.procs" in run.stderr:
        pytest.skip(f"cannot move a process into {limited}: {run.stderr.strip()}")
    assert run.returncode == 0, run.stderr
    print("inside the cgroup:", run.stdout.strip())
    return json.loads(run.stdout)


def test_memory_is_the_cgroup_limit(inside):
    if qztalvex.memory().total_physical < LIMIT:
        pytest.skip("this process is in a memory limit below 256 MiB already")
    assert inside["qztalvex"] == LIMIT


def test_psutil_reports_the_host_in_the_same_cgroup(inside):
    if inside["psutil"] is None:
        pytest.skip("psutil is not installed (Debian: python3-psutil)")
    assert inside["psutil"] == inside["meminfo"] > LIMIT
