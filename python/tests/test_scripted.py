"""The package over a scripted library: figures no machine here has, and
every failure value the library gives."""

from __future__ import annotations

import dataclasses
import os
from errno import EINVAL, ENOENT, ENXIO, EOVERFLOW

import pytest

import qztalvex
from qztalvex import _binding

KiB, MiB, GiB, TiB, PiB = 1 << 10, 1 << 20, 1 << 30, 1 << 40, 1 << 50
SATURATED = 2147483647


def script_memory(fake, total_physical: int, load: int = 40) -> None:
    """A machine with total_physical bytes, the other figures ordinary."""
    for selector, value in enumerate([load, total_physical, 1 * GiB, 128 * TiB, 127 * TiB,
                                      total_physical, 1 * GiB], start=1):
        fake.memory[selector] = value


# Figures as the record holds them, past every 32-bit limit the sixteen
# functions have: to the byte, in the record's order.
@pytest.mark.parametrize("figure", [
    256 * MiB + 7, SATURATED, 2 * GiB, 24 * GiB + 3 * KiB + 5, 2 * TiB + 5, 3 * PiB + 1,
    (1 << 64) - 1])
def test_memory_is_every_figure_to_the_byte(fake, figure):
    script_memory(fake, figure)
    fake.memory[3] = figure - 1
    assert qztalvex.memory() == qztalvex.Memory(
        load_percent=40, total_physical=figure, available_physical=figure - 1,
        total_virtual=128 * TiB, available_virtual=127 * TiB, total_page_file=figure,
        available_page_file=1 * GiB)


def test_memory_is_one_call_and_its_failure_raises(fake):
    script_memory(fake, 64 * GiB)
    fake["fakeRecordFailures"] = 1
    with pytest.raises(qztalvex.Error) as raised:
        qztalvex.memory()
    assert (raised.value.function, raised.value.value) == ("qzGetMemoryStatus", 0)
    # One failure was scripted and one call used it: the next call holds.
    assert qztalvex.memory().total_physical == 64 * GiB


@pytest.mark.parametrize("field", ["load_percent", "available_physical", "available_virtual",
                                   "available_page_file"])
def test_a_true_zero_is_a_figure(fake, field):
    # A container of 64 GiB with almost nothing used has a load of 0 %; one
    # at its limit has nothing available. The record's result tells.
    script_memory(fake, 64 * GiB)
    fake.memory[[f.name for f in dataclasses.fields(qztalvex.Memory)].index(field) + 1] = 0
    assert getattr(qztalvex.memory(), field) == 0


@pytest.mark.parametrize("units,seconds", [
    (0, 0.0), (1, 1e-7), (599_999_999, 59.9999999), (30_000_000_000_000_005, 3_000_000_000.0000005)])
def test_cpu_times_are_float_seconds_of_the_records_units(fake, units, seconds):
    fake.time_units[0], fake.time_units[1], fake.time_units[2] = units, units + 10_000_000, 5
    times = qztalvex.cpu_times()
    assert times.idle == pytest.approx(seconds, rel=1e-15, abs=1e-12)
    assert times.kernel == pytest.approx(seconds + 1, rel=1e-15)
    assert times.user == 5e-7
    assert all(isinstance(value, float) for value in dataclasses.astuple(times))


def test_a_failed_cpu_times_query_raises(fake):
    fake["fakeRecordFailures"] = 1
    with pytest.raises(qztalvex.Error, match=r"qzGetSystemTimes\(record\) returned 0"):
        qztalvex.cpu_times()


def test_a_library_older_than_1_1_is_named_in_one_sentence(monkeypatch):
    old = os.environ.get("QZTALVEX_OLD_LIBRARY")
    if not old:
        pytest.skip("QZTALVEX_OLD_LIBRARY does not name the older stand-in (CTest sets it)")
    monkeypatch.setenv(_binding.PATH_VARIABLE, old)
    _binding.forget()
    try:
        with pytest.raises(qztalvex.Error) as raised:
            qztalvex.memory()
    finally:
        _binding.forget()
    message = str(raised.value)
    assert "older than 1.1" in message and "needs 1.1 or later" in message, message
    assert ". " not in message and "\n" not in message
    assert raised.value.function == "qzGetMemoryStatus"


def script_processor(fake) -> None:
    fake["fakeSpeed"] = 2596
    for which, value in enumerate([b"AMD EPYC", b"AMD64 Family 25", b"AuthenticAMD"]):
        fake.strings[which].value = value


# What a string function does, and what processor().name is: the status
# values 2, 234 and 87 are also the results of values of 0, 232 and 85 bytes.
@pytest.mark.parametrize("value,status,name", [
    (b"", 0, ""),
    (b"x" * 85, 0, "x" * 85),
    (b"y" * 232, 0, "y" * 232),
    (b"Fast\xe2\x84\xa2 CPU", 0, "Fast\u2122 CPU"),
    (b"Caf\xe9 CPU", 0, "Caf\\xe9 CPU"),
    (b"", 2, ENOENT),
    (b"", 234, EOVERFLOW),
    (b"", 87, EINVAL),
])
def test_a_string_result_is_read_by_the_zero_the_library_writes(fake, value, status, name):
    script_processor(fake)
    fake.strings[0].value = value
    fake.string_status[0] = status
    if status:
        with pytest.raises(qztalvex.Error, match=rf"qzProcessorName\(buffer\) returned {status}") \
                as raised:
            qztalvex.processor()
        assert (raised.value.function, raised.value.value, raised.value.errno) == \
            ("qzProcessorName", status, name)
    else:
        assert qztalvex.processor().name == name


@pytest.mark.parametrize("which,function", [
    (1, "qzProcessorIdentifier"), (2, "qzProcessorVendor")])
def test_each_string_failure_names_its_function(fake, which, function):
    script_processor(fake)
    fake.string_status[which] = 2
    with pytest.raises(qztalvex.Error, match=rf"{function}\(buffer\) returned 2: no such value"):
        qztalvex.processor()


@pytest.mark.parametrize("speed", [0, 260])
def test_a_speed_failure_raises(fake, speed):
    script_processor(fake)
    fake["fakeSpeed"] = speed
    with pytest.raises(qztalvex.Error, match=rf"qzProcSpeed\(\) returned {speed}") as raised:
        qztalvex.processor()
    assert (raised.value.function, raised.value.errno) == ("qzProcSpeed", ENOENT)


def test_counter_failures_raise(fake):
    with pytest.raises(qztalvex.Error, match=r"qzGetCounter\(record\) returned 0"):
        qztalvex.Counter()  # no frequency
    fake["fakeFrequency"] = 10_000_000
    counter = qztalvex.Counter()
    fake["fakeRecordFailures"] = 1
    with pytest.raises(qztalvex.Error, match="qzGetCounter"):
        counter.start()
    with pytest.raises(RuntimeError):
        counter.elapsed()


# 64-bit ticks: intervals far past the 2^31 ticks (214 s at 10 MHz) that
# the sixteen's 32-bit results end at, and starts past 2^32.
@pytest.mark.parametrize("start,ticks", [
    (5, 12_345), ((1 << 32) - 10, 25), (1 << 40, (1 << 31) + 1), (1 << 40, 10_000_000 * 86_400)])
def test_counter_counts_in_64_bits(fake, start, ticks):
    fake["fakeFrequency"] = 10_000_000
    counter = qztalvex.Counter()
    fake.ticks.value = start
    counter.start()
    other = qztalvex.Counter()
    fake.ticks.value = start + 7
    other.start()  # another Counter's start does not move this one's
    fake.ticks.value = start + ticks
    assert counter.elapsed() == ticks / 10_000_000
    assert other.elapsed() == (ticks - 7) / 10_000_000


@pytest.mark.parametrize("level,called", [
    (qztalvex.Priority.REALTIME, 1), (qztalvex.Priority.HIGH, 2),
    (qztalvex.Priority.NORMAL, 3), (qztalvex.Priority.IDLE, 4)])
@pytest.mark.parametrize("window,passed", [(0x1e00007, 0x1e00007), (0xFFFFFFFF, -1)])
def test_set_priority_calls_its_classes_function(fake, level, called, window, passed):
    fake["fakePriorityResult"] = 1
    qztalvex.set_priority(window, level)
    assert (fake["fakePriorityCalled"], fake["fakeWindow"]) == (called, passed)
    fake["fakePriorityResult"] = 0
    with pytest.raises(qztalvex.Error, match=rf"{level.value}\({window}\) returned 0"):
        qztalvex.set_priority(window, level)


def test_a_window_past_32_bits_is_refused_before_the_call(fake):
    with pytest.raises(ValueError):
        qztalvex.set_priority(1 << 32, qztalvex.Priority.NORMAL)
    assert fake["fakePriorityCalled"] == 0


# Without a display named the library lowers only the count: hiding raises
# and raises the count again (the last flag the library saw is 1).
@pytest.mark.parametrize("show,count,display,last_flag", [
    (True, 0, ":0", 1), (False, -1, ":0", 0), (True, 1, "", 1), (False, 0, "", 0),
    (False, -1, "", 1), (False, -2, None, 1)])
def test_show_cursor_returns_the_count_or_raises_without_a_display(
        fake, monkeypatch, show, count, display, last_flag):
    if display is None:
        monkeypatch.delenv("DISPLAY", raising=False)
    else:
        monkeypatch.setenv("DISPLAY", display)
    fake["fakeCursorCount"] = count
    if not show and count < 0 and not display:
        with pytest.raises(qztalvex.Error, match=rf"qzShowCursor\(0\) returned {count}") as raised:
            qztalvex.show_cursor(show)
        assert (raised.value.function, raised.value.value, raised.value.errno) == \
            ("qzShowCursor", count, ENXIO)
    else:
        assert qztalvex.show_cursor(show) == count
    assert fake["fakeShow"] == last_flag
