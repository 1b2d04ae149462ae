"""qztalvex.memory() and cpu_times() against psutil's virtual_memory() and
cpu_times() in the same run: outside a cgroup limit, and inside a 256 MiB
limit that the run makes for itself where the machine lets it (root, a
memory cgroup of ours). Paired: in each round a batch of the one and a batch
of the other, in turns, and the median of the rounds' ratios, which a busy
machine moves far less than two separate medians. Run by bench/run.sh with
QZTALVEX_LIBRARY naming the build's library and PYTHONPATH the package."""

import os
import statistics
import sys
import time

import qztalvex

ROUNDS, BATCH = 400, 50
LIMIT = 256 << 20
# Goals: at most psutil's cost, as medians of paired ratios.
GOALS = {"memory": 1.0, "cpu_times": 1.0}


def batch_seconds(call):
    start = time.perf_counter()
    for _ in range(BATCH):
        call()
    return time.perf_counter() - start


def paired(ours, theirs):
    """Median microseconds per call of each, and the median of the rounds' ratios."""
    ours(), theirs()
    mine, psutils, ratios = [], [], []
    for round_number in range(ROUNDS):
        if round_number % 2:
            a = batch_seconds(ours)
            b = batch_seconds(theirs)
        else:
            b = batch_seconds(theirs)
            a = batch_seconds(ours)
        mine.append(a)
        psutils.append(b)
        ratios.append(a / b)
    per_call = 1e6 / BATCH
    return (statistics.median(mine) * per_call, statistics.median(psutils) * per_call,
            statistics.median(ratios))


def own_memory_cgroup():
    """This process's memory cgroup directory and the limit file's name; or why not."""
    v1 = v2 = None
    with open("/proc/self/cgroup") as lines:
        for line in lines:
            number, controllers, path = line.rstrip("\n").split(":", 2)
            if "memory" in controllers.split(","):
                v1 = path
            if number == "0" and controllers == "":
                v2 = path
    if v1 is not None and os.path.isdir("/sys/fs/cgroup/memory" + v1):
        return "/sys/fs/cgroup/memory" + v1.rstrip("/"), "memory.limit_in_bytes"
    if v2 is not None and os.path.exists("/sys/fs/cgroup/cgroup.controllers"):
        return "/sys/fs/cgroup" + v2.rstrip("/"), "memory.max"
    return None, "no memory cgroup of ours to limit"


class Limited:
    """A child of this process's memory cgroup limited to 256 MiB, entered
    for the rows inside the limit and left afterwards."""

    def __enter__(self):
        self.own, limit_file = own_memory_cgroup()
        self.child = None
        if self.own is None:
            self.why = limit_file
            return self
        child = f"{self.own}/qz-pybench-{os.getpid()}"
        try:
            os.mkdir(child)
            self.child = child
            with open(f"{child}/{limit_file}", "w") as out:
                out.write(str(LIMIT))
            with open(f"{child}/cgroup.procs", "w") as out:
                out.write(str(os.getpid()))
        except OSError as error:
            self.why = f"cannot limit this process to 256 MiB: {error}"
            return self
        self.why = ""
        return self

    def __exit__(self, *exc):
        if self.child is None:
            return
        try:
            with open(f"{self.own}/cgroup.procs", "w") as out:
                out.write(str(os.getpid()))
        except OSError:
            pass
        for _ in range(100):
            try:
                os.rmdir(self.child)
                break
            except OSError:
                time.sleep(0.01)


def report(where, psutil):
    rows = [("memory", qztalvex.memory, psutil.virtual_memory),
            ("cpu_times", qztalvex.cpu_times, psutil.cpu_times)]
    for name, ours, theirs in rows:
        mine, their, ratio = paired(ours, theirs)
        goal = GOALS[name]
        verdict = "met" if ratio <= goal else "MISSED"
        print(f"{'qztalvex.' + name + '()':<24}{where:<22}{mine:>9.2f}{their:>12.2f}"
              f"{ratio:>9.3f}{goal:>6.2f}x {verdict}")


def main():
    try:
        import psutil
    except ImportError:
        sys.exit("python_memory.py: psutil is not installed (Debian: python3-psutil)")
    print(f"{'Python, paired with psutil':<24}{'where':<22}{'us/call':>9}{'psutil us':>12}"
          f"{'ratio':>9}{'goal':>7}")
    report("outside a limit", psutil)
    total_outside = qztalvex.memory().total_physical
    with Limited() as limited:
        if limited.why:
            print(f"inside a 256 MiB limit: skipped: {limited.why}")
        else:
            # The library looks for the limit again at least twice a second.
            time.sleep(0.6)
            report("in a 256 MiB limit", psutil)
            print(f"total physical in the limit: qztalvex {qztalvex.memory().total_physical}, "
                  f"psutil {psutil.virtual_memory().total} bytes (outside: {total_outside})")


if __name__ == "__main__":
    main()
