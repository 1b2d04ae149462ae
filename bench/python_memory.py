"""qztalvex.memory() against psutil.virtual_memory() in the same run, both
read /proc/meminfo; with the cost of one library call through ctypes, of
which memory() makes seven to eleven. Medians of repetitions, microseconds
per call. Run by bench/run.sh with QZTALVEX_LIBRARY naming the build's
library and PYTHONPATH the package."""

import ctypes
import statistics
import sys
import timeit

import qztalvex
from qztalvex import _binding

NUMBER, REPEAT = 2000, 15


def median_microseconds(call):
    call()
    runs = timeit.repeat(call, number=NUMBER, repeat=REPEAT)
    return statistics.median(runs) / NUMBER * 1e6


def main():
    try:
        import psutil
    except ImportError:
        sys.exit("python_memory.py: psutil is not installed (Debian: python3-psutil)")
    one_call = _binding.library().qzGetMemorySize
    rows = [
        ("psutil.virtual_memory()", median_microseconds(psutil.virtual_memory)),
        ("qztalvex.memory()", median_microseconds(qztalvex.memory)),
        ("qzGetMemorySize(2, 1) via ctypes", median_microseconds(lambda: one_call(2, 1))),
    ]
    floor = rows[0][1]
    print(f"{'Python, memory figures':<36}{'us/call':>10}{'x psutil':>10}")
    for name, microseconds in rows:
        print(f"{name:<36}{microseconds:>10.2f}{microseconds / floor:>10.2f}")
    calls = rows[1][1] / rows[2][1]
    print(f"memory() costs {calls:.1f} library calls; total physical here: "
          f"qztalvex {qztalvex.memory().total_physical}, "
          f"psutil {psutil.virtual_memory().total} bytes")


if __name__ == "__main__":
    main()
