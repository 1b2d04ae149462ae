"""python3 -m qztalvex [--json]: the library's figures, as free -h shows memory.

--json prints one JSON object instead: memory in bytes, CPU times in
seconds, the processor's description with its speed in MHz.
"""

from __future__ import annotations

import argparse
import dataclasses
import json
import os
import sys

from . import Error, cpu_times, memory, processor

_UNITS = ["B", "Ki", "Mi", "Gi", "Ti", "Pi"]


def human(count: int) -> str:
    """A byte count as free -h writes it: 1.5Gi, 23Gi (whole units from 10 up), 512Mi."""
    value = float(count)
    unit = 0
    while value >= 1024 and unit < len(_UNITS) - 1:
        value /= 1024
        unit += 1
    if unit == 0:
        return f"{count}B"
    return f"{value:.1f}{_UNITS[unit]}" if value < 10 else f"{int(value)}{_UNITS[unit]}"


def _table(rows: list[tuple[str, int, int]]) -> str:
    lines = [f"{'':<12}{'total':>11}{'used':>11}{'available':>11}"]
    for name, total, available in rows:
        used = max(total - available, 0)
        lines.append(f"{name:<12}{human(total):>11}{human(used):>11}{human(available):>11}")
    return "\n".join(lines)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m qztalvex", description="The qztalvex library's figures."
    )
    parser.add_argument("--json", action="store_true", help="print one JSON object")
    arguments = parser.parse_args(argv)
    try:
        mem, times, cpu = memory(), cpu_times(), processor()
    except Error as error:
        print(f"qztalvex: {error}", file=sys.stderr)
        return 1

    if arguments.json:
        parts = {"memory": mem, "cpu_times": times, "processor": cpu}
        record = {part: dataclasses.asdict(value) for part, value in parts.items()}
        print(json.dumps(record, indent=2))
        return 0
    print(
        _table(
            [
                ("Physical:", mem.total_physical, mem.available_physical),
                ("Page file:", mem.total_page_file, mem.available_page_file),
                ("Virtual:", mem.total_virtual, mem.available_virtual),
            ]
        )
    )
    print(f"Load:       {mem.load_percent}% of physical memory in use")
    print(f"CPU time:   idle {times.idle} s, kernel {times.kernel} s, user {times.user} s")
    print(f"Processor:  {cpu.name} ({cpu.vendor}, {cpu.identifier}), {cpu.speed_mhz} MHz")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrokenPipeError:
        # A reader that stopped early (python3 -m qztalvex | head): no trace.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)
