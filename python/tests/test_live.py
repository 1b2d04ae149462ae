"""The package against the real library: every field is what a C caller of
the library is told in the same instant, read between two C readings that
agree."""

from __future__ import annotations

import ctypes
import dataclasses
import errno
import json
import os
import subprocess
import sys
import time
from collections.abc import Callable

import pytest

import qztalvex
from qztalvex import _binding

SATURATED = 2147483647
ATTEMPTS = 1000


def held_still(c_reading: Callable[[], object], python_reading: Callable[[], object]) -> tuple:
    """The C reading and the package's, taken while the C reading held still."""
    for _ in range(ATTEMPTS):
        before = c_reading()
        value = python_reading()
        if c_reading() == before:
            return before, value
    pytest.skip(f"the figure changed across every one of {ATTEMPTS} readings")


def units(c_library: ctypes.CDLL, selector: int) -> tuple[int, int, int]:
    """One memory figure from C in bytes, kilobytes and megabytes."""
    return tuple(c_library.qzGetMemorySize(selector, unit) for unit in (0, 1, 2))


def in_units(value: int) -> tuple[int, int, int]:
    """What the library answers in each unit for a figure of value bytes."""
    return tuple(min(value // scale, SATURATED) for scale in (1, 1024, 1048576))


MEMORY_FIELDS = [(field.name, selector) for selector, field in
                 enumerate(dataclasses.fields(qztalvex.Memory), start=1)]


@pytest.mark.parametrize("field,selector", MEMORY_FIELDS)
def test_memory_field_is_the_libraries_figure(c_library, field, selector):
    c_figure, value = held_still(lambda: units(c_library, selector),
                                 lambda: getattr(qztalvex.memory(), field))
    if selector == 1:
        assert value == c_figure[0]  # the load, in percent
    else:
        # Exact in the finest unit that did not saturate: the same figure in
        # bytes, kilobytes and megabytes as the library gives it.
        assert in_units(value) == c_figure
        assert value % 1024 == 0 or value < SATURATED


@pytest.mark.parametrize("field,function", [
    ("idle", "qzGetIdleTime"), ("kernel", "qzGetKernelTime"), ("user", "qzGetUserTime")])
def test_cpu_time_is_the_libraries_seconds(c_library, field, function):
    seconds, value = held_still(lambda: getattr(c_library, function)(0),
                                lambda: getattr(qztalvex.cpu_times(), field))
    assert value == seconds


def c_string(c_library: ctypes.CDLL, function: str) -> str | None:
    """The string as C gets it, None where the library reports a failure:
    then the buffer is untouched, and the value's zero is not there."""
    buffer = (ctypes.c_ubyte * 257)(*[0xFF] * 257)
    result = getattr(c_library, function)(buffer)
    text = bytes(buffer).split(b"\0", 1)[0]
    return text.decode("utf-8", "backslashreplace") if result - 2 == len(text) < 257 else None


@pytest.mark.parametrize("field,function", [
    ("name", "qzProcessorName"), ("identifier", "qzProcessorIdentifier"),
    ("vendor", "qzProcessorVendor")])
def test_processor_string_is_the_libraries(c_library, field, function):
    if c_library.qzProcSpeed() in (0, 260):
        pytest.skip("no speed recorded: processor() raises (the speed test checks that)")
    expected = c_string(c_library, function)
    if expected is None:
        with pytest.raises(qztalvex.Error):
            qztalvex.processor()
    else:
        assert getattr(qztalvex.processor(), field) == expected


def test_processor_speed_is_the_libraries(c_library):
    speed = c_library.qzProcSpeed()
    if speed in (0, 260):
        with pytest.raises(qztalvex.Error, match=str(speed)):
            qztalvex.processor()
    else:
        assert qztalvex.processor().speed_mhz == speed


def test_counter_times_by_the_libraries_frequency(c_library):
    counter = qztalvex.Counter()
    assert counter.frequency == c_library.qzFrequencyCounter()
    tick = 1 / counter.frequency
    # The library counts on the monotonic clock, as time.monotonic() does:
    # the interval lies within the two readings around it and holds the
    # sleep, to a tick.
    outer_start = time.monotonic()
    with counter:
        time.sleep(0.02)
        inner = counter.elapsed()
    outer = time.monotonic() - outer_start
    assert 0.02 - tick <= inner <= counter.seconds <= outer + tick


def test_counter_knows_when_another_has_started():
    first, second = qztalvex.Counter(), qztalvex.Counter()
    with pytest.raises(RuntimeError):
        first.elapsed()
    first.start()
    second.start()
    assert second.elapsed() >= 0
    with pytest.raises(qztalvex.Error, match="another Counter") as raised:
        first.elapsed()
    assert raised.value.function == "qzHighCounterEnd" and raised.value.value >= 0
    first.start()
    assert first.elapsed() >= 0


def run_module(*arguments: str, **environment: str) -> subprocess.CompletedProcess:
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(qztalvex.__file__)))
    env = dict(os.environ, PYTHONPATH=package_root, **environment)
    return subprocess.run([sys.executable, "-m", "qztalvex", *arguments], env=env,
                          capture_output=True, text=True, timeout=60)


def test_json_names_every_field(c_library):
    run = run_module("--json")
    assert run.returncode == 0, run.stderr
    record = json.loads(run.stdout)
    parts = {"memory": qztalvex.Memory, "cpu_times": qztalvex.CpuTimes,
             "processor": qztalvex.Processor}
    assert set(record) == set(parts)
    for part, kind in parts.items():
        types = {field.name: field.type for field in dataclasses.fields(kind)}
        assert set(record[part]) == set(types)
        for name, value in record[part].items():
            assert type(value).__name__ == types[name], (part, name, value)
    assert record["memory"]["total_physical"] == qztalvex.memory().total_physical


def test_text_is_a_table_like_free():
    run = run_module()
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0].split() == ["total", "used", "available"]
    assert [line.split()[0] for line in lines[1:4]] == ["Physical:", "Page", "Virtual:"]


def test_a_missing_library_is_one_error_at_first_use(monkeypatch):
    monkeypatch.setenv(_binding.PATH_VARIABLE, "/nonexistent/libqztalvex.so.1")
    _binding.forget()
    try:
        with pytest.raises(qztalvex.Error) as raised:
            qztalvex.memory()
    finally:
        _binding.forget()
    assert isinstance(raised.value, OSError)
    assert (raised.value.function, raised.value.errno) == ("qzGetMemorySize", errno.ENOENT)
    message = str(raised.value)
    assert "could not be loaded" in message and "/nonexistent/libqztalvex.so.1" in message
    assert "\n" not in message

    run = run_module("--json", QZTALVEX_LIBRARY="/nonexistent/libqztalvex.so.1")
    assert run.returncode == 1 and run.stdout == ""
    assert run.stderr.startswith("qztalvex: the qztalvex library could not be loaded")


def test_a_relative_library_path_is_taken_from_the_current_directory(monkeypatch, tmp_path):
    real = os.environ.get(_binding.PATH_VARIABLE)
    if not real or not os.path.isabs(real):
        pytest.skip(f"{_binding.PATH_VARIABLE} does not name the build's library (CTest sets it)")
    monkeypatch.chdir(os.path.dirname(os.path.dirname(real)))
    monkeypatch.setenv(_binding.PATH_VARIABLE, os.path.join(os.path.basename(os.path.dirname(real)),
                                                            os.path.basename(real)))
    _binding.forget()
    try:
        first = qztalvex.memory().total_physical
        # Loaded once, from where it was found: a later change of directory
        # does not matter.
        monkeypatch.chdir(tmp_path)
        assert qztalvex.memory().total_physical == first
    finally:
        _binding.forget()


def test_hiding_the_pointer_without_a_display_raises_and_changes_nothing(monkeypatch):
    monkeypatch.delenv("DISPLAY", raising=False)
    with pytest.raises(qztalvex.Error) as raised:
        qztalvex.show_cursor(False)
    assert (raised.value.value, raised.value.errno) == (-1, errno.ENXIO)
    # The count is where it was: up to 1 and back to 0, neither below.
    assert [qztalvex.show_cursor(True), qztalvex.show_cursor(False)] == [1, 0]


def test_the_version_is_the_projects():
    version = os.environ.get("QZTALVEX_PROJECT_VERSION")
    if not version:
        pytest.skip("QZTALVEX_PROJECT_VERSION does not name the project's version (CTest sets it)")
    assert qztalvex.__version__ == version


@pytest.mark.parametrize("content,number", [(None, errno.ENOENT), (b"not a library", None)])
def test_a_library_that_cannot_be_loaded_names_the_function(monkeypatch, tmp_path, content,
                                                            number):
    # ENOENT only where the file is not there; a file that is no library
    # has no system error number to give.
    path = tmp_path / "libqztalvex.so.1"
    if content is not None:
        path.write_bytes(content)
    monkeypatch.setenv(_binding.PATH_VARIABLE, str(path))
    _binding.forget()
    try:
        with pytest.raises(qztalvex.Error) as raised:
            qztalvex.processor()
    finally:
        _binding.forget()
    assert (raised.value.function, raised.value.errno) == ("qzProcSpeed", number)
