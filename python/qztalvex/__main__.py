"""python3 -m qztalvex [--json]: the library's figures, as free -h shows memory.

--json prints one JSON object instead: memory in bytes, CPU times in
seconds, the processor's description with its speed in MHz.

Only the figures go to standard output; a failure is one line on standard
error and status 1.
"""

from __future__ import annotations

import argparse
import dataclasses
import io
import json
import os
import sys
from typing import NoReturn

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


def _say(line: str) -> None:
    """One line on standard error; with standard error closed, nowhere (never
    on standard output, where a --json reader would take it for figures)."""
    if sys.stderr is None:
        return
    try:
        print(line, file=sys.stderr, flush=True)
    except (OSError, ValueError):
        pass


def _write(text: str) -> int:
    """The figures on standard output, in its encoding, a character it
    cannot encode shown as "?"; a failed write is one line on standard error
    and status 1, a reader that stopped early (python3 -m qztalvex | head)
    status 1 alone."""
    stdout = sys.stdout
    if isinstance(stdout, io.TextIOWrapper):
        stdout.reconfigure(errors="replace")
    try:
        stdout.write(text)
        stdout.flush()
        return 0
    except OSError as error:
        # What is still buffered goes nowhere at exit, not into a second error.
        try:
            os.dup2(os.open(os.devnull, os.O_WRONLY), stdout.fileno())
        except (OSError, ValueError):
            pass
        if not isinstance(error, BrokenPipeError):
            _say(f"qztalvex: cannot write the figures: {error.strerror or error}")
        return 1


class _Parser(argparse.ArgumentParser):
    """argparse's parser, its usage errors told by _say: argparse itself
    prints them on standard output when standard error is closed."""

    def error(self, message: str) -> NoReturn:
        _say(f"{self.prog}: error: {message}")
        sys.exit(2)


def main(argv: list[str] | None = None) -> int:
    parser = _Parser(
        prog="python3 -m qztalvex", description="The qztalvex library's figures."
    )
    parser.add_argument("--json", action="store_true", help="print one JSON object")
    arguments = parser.parse_args(argv)
    # Started with standard output closed, Python has none to print to.
    if sys.stdout is None:
        _say("qztalvex: standard output is closed: the figures have nowhere to go")
        return 1
    try:
        mem, times, cpu = memory(), cpu_times(), processor()
    except Error as error:
        _say(f"qztalvex: {error}")
        return 1

    if arguments.json:
        parts = {"memory": mem, "cpu_times": times, "processor": cpu}
        record = {part: dataclasses.asdict(value) for part, value in parts.items()}
        return _write(json.dumps(record, indent=2) + "\n")
    table = _table(
        [
            ("Physical:", mem.total_physical, mem.available_physical),
            ("Page file:", mem.total_page_file, mem.available_page_file),
            ("Virtual:", mem.total_virtual, mem.available_virtual),
        ]
    )
    return _write(
        f"{table}\n"
        f"Load:       {mem.load_percent}% of physical memory in use\n"
        f"CPU time:   idle {times.idle} s, kernel {times.kernel} s, user {times.user} s\n"
        f"Processor:  {cpu.name} ({cpu.vendor}, {cpu.identifier}), {cpu.speed_mhz} MHz\n"
    )


if __name__ == "__main__":
    sys.exit(main())
