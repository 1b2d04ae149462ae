"""python3 -m qztalvex on every kind of output stream and encoding, over the
scripted library with a processor name the kernel wrote in UTF-8 (with one
byte that is not UTF-8 after it): only the figures on standard output, each
character the output can take, a failure one line on standard error."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from dataclasses import dataclass, field

import pytest

import qztalvex

# The processor name as /proc/cpuinfo could hold it, and as it is shown.
NAME = b"Fast\xe2\x84\xa2 CPU \xff"
SHOWN = "Fast\u2122 CPU \\xff"

# Scripts the stand-in's figures, then runs the module as -m does.
CHILD = """
import ctypes, os, runpy, sys
if sys.argv[1] == "scripted":
    fake = ctypes.CDLL(os.environ["QZTALVEX_LIBRARY"])
    memory = (ctypes.c_int64 * 8).in_dll(fake, "fakeMemory")
    for selector, value in enumerate([40, 1 << 28, 1 << 27, 1 << 47, 1 << 46, 1 << 28, 1 << 27], 1):
        memory[selector] = value
    times = (ctypes.c_int64 * 3).in_dll(fake, "fakeTimes")
    times[0], times[1], times[2] = 100, 200, 300
    ctypes.c_int32.in_dll(fake, "fakeSpeed").value = 2596
    strings = ((ctypes.c_char * 300) * 3).in_dll(fake, "fakeStrings")
    strings[0].value, strings[1].value, strings[2].value = (
        bytes.fromhex(sys.argv[2]), b"AMD64 Family 25", b"AuthenticAMD")
sys.argv[1:] = sys.argv[3:]
runpy.run_module("qztalvex", run_name="__main__", alter_sys=True)
"""


@dataclass
class Case:
    """One run: its arguments, output encoding and streams, and what comes of it.

    stdout, stderr: "pipe", "closed" (closed before the start), "full"
    (/dev/full) or "broken" (a pipe whose reader has gone). out: texts the
    output holds, "" for none at all; err: the one line on standard error,
    "" for none (None where standard error is closed).
    """

    name: str
    arguments: list[str] = field(default_factory=list)
    encoding: str = "utf-8"
    stdout: str = "pipe"
    stderr: str = "pipe"
    library: str = "scripted"
    status: int = 0
    out: list[str] | str = field(default_factory=list)
    err: str | None = ""


TABLE_LINES = ["total", "Physical:", "Page file:", "Virtual:", "Load:", "CPU time:",
               "2596 MHz"]
CASES = [
    Case("utf-8", out=[f"Processor:  {SHOWN} (AuthenticAMD, AMD64 Family 25), 2596 MHz",
                       *TABLE_LINES]),
    Case("ascii", encoding="ascii", out=["Processor:  Fast? CPU \\xff (", *TABLE_LINES]),
    Case("koi8-r", encoding="koi8_r", out=["Processor:  Fast? CPU \\xff (", *TABLE_LINES]),
    Case("cp1251", encoding="cp1251", out=[f"Processor:  {SHOWN} (", *TABLE_LINES]),
    Case("json in ascii", ["--json"], encoding="ascii", out=["\\u2122"]),
    Case("stdout closed", stdout="closed", status=1,
         err="qztalvex: standard output is closed: the figures have nowhere to go"),
    Case("stdout full", stdout="full", status=1,
         err="qztalvex: cannot write the figures: No space left on device"),
    Case("json, stdout full", ["--json"], stdout="full", status=1,
         err="qztalvex: cannot write the figures: No space left on device"),
    Case("reader gone", stdout="broken", status=1, err=""),
    Case("no library", library="missing", status=1, out="",
         err="qztalvex: the qztalvex library could not be loaded"),
    Case("no library, stderr closed", ["--json"], library="missing", stderr="closed",
         status=1, out="", err=None),
    Case("json, stderr closed", ["--json"], stderr="closed", out=['"processor"'], err=None),
    Case("bad argument", ["--jsn"], status=2, out="",
         err="python3 -m qztalvex: error: unrecognized arguments: --jsn"),
    Case("bad argument, stderr closed", ["--jsn"], stderr="closed", status=2, out="", err=None),
    Case("both closed", stdout="closed", stderr="closed", status=1, err=None),
]


def run(case: Case, fake_path: str) -> tuple[int, bytes, bytes]:
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(qztalvex.__file__)))
    library = fake_path if case.library == "scripted" else "/nonexistent/libqztalvex.so.1"
    env = dict(os.environ, PYTHONPATH=package_root, QZTALVEX_LIBRARY=library,
               PYTHONIOENCODING=case.encoding)
    command = [sys.executable, "-c", CHILD, case.library, NAME.hex(), *case.arguments]
    # The shell closes what the case wants closed, then becomes the program.
    closing = " ".join(f"{number}>&-" for number, how in ((1, case.stdout), (2, case.stderr))
                       if how == "closed")
    command = ["/bin/sh", "-c", f'exec "$@" {closing}', "sh", *command]
    targets = {}
    opened = []
    for name, how in (("stdout", case.stdout), ("stderr", case.stderr)):
        if how == "full":
            opened.append(os.open("/dev/full", os.O_WRONLY))
            targets[name] = opened[-1]
        elif how == "broken":
            reader, writer = os.pipe()
            os.close(reader)
            opened.append(writer)
            targets[name] = writer
        else:
            targets[name] = subprocess.PIPE
    try:
        child = subprocess.run(command, env=env, timeout=60, **targets)
    finally:
        for descriptor in opened:
            os.close(descriptor)
    return child.returncode, child.stdout or b"", child.stderr or b""


@pytest.mark.parametrize("case", CASES, ids=[case.name for case in CASES])
def test_the_command_on_each_stream(case, fake):
    status, out, err = run(case, os.environ["QZTALVEX_FAKE_LIBRARY"])
    text = out.decode(case.encoding)
    assert status == case.status, (out, err)
    if case.err is None or case.err == "":
        assert err == b""
    else:
        assert err.decode().startswith(case.err) and err.count(b"\n") == 1, err
    if case.out == "":
        assert out == b""
    else:
        for part in case.out:
            assert part in text, text
    if "--json" in case.arguments and case.status == 0:
        assert json.loads(text)["processor"]["name"] == SHOWN


def test_a_traceback_names_the_error_as_callers_catch_it():
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(qztalvex.__file__)))
    child = subprocess.run(
        [sys.executable, "-c", "import qztalvex; qztalvex.processor()"],
        env=dict(os.environ, PYTHONPATH=package_root,
                 QZTALVEX_LIBRARY="/nonexistent/libqztalvex.so.1"),
        capture_output=True, text=True, timeout=60)
    last = child.stderr.strip().splitlines()[-1]
    assert last.startswith("qztalvex.Error: the qztalvex library could not be loaded"), last
