"""The package over a scripted library: figures no machine here has, and
every failure value the library gives."""

from __future__ import annotations

from errno import EINVAL, ENOENT, ENXIO, EOVERFLOW

import pytest

import qztalvex

KiB, MiB, GiB, TiB, PiB = 1 << 10, 1 << 20, 1 << 30, 1 << 40, 1 << 50
SATURATED = 2147483647


def script_memory(fake, total_physical: int, load: int = 40) -> None:
    """A machine with total_physical bytes, the other figures ordinary."""
    for selector, value in enumerate([load, total_physical, 1 * GiB, 128 * TiB, 127 * TiB,
                                      total_physical, 1 * GiB], start=1):
        fake.memory[selector] = value


# A figure in bytes and what memory() reports: exact below 2 GiB, to the KiB
# below 2 TiB, to the MiB beyond.
@pytest.mark.parametrize("figure,reported", [
    (256 * MiB + 7, 256 * MiB + 7),
    (SATURATED, SATURATED),
    (2 * GiB, 2 * GiB),
    (24 * GiB + 1000, 24 * GiB),
    (24 * GiB + 3 * KiB + 5, 24 * GiB + 3 * KiB),
    (2 * TiB - KiB, 2 * TiB - KiB),
    (2 * TiB + 5 * KiB, 2 * TiB),
    (3 * TiB + 5 * MiB + 7, 3 * TiB + 5 * MiB),
    (2 * PiB - 2 * MiB, 2 * PiB - 2 * MiB),
])
def test_a_figure_keeps_the_finest_unit_that_fits(fake, figure, reported):
    script_memory(fake, figure)
    memory = qztalvex.memory()
    assert (memory.total_physical, memory.total_page_file) == (reported, reported)
    assert memory.total_virtual == 128 * TiB and memory.available_physical == 1 * GiB


def test_a_figure_past_what_32_bits_of_mib_hold_raises(fake):
    script_memory(fake, 2 * PiB)
    with pytest.raises(qztalvex.Error, match=r"qzGetMemorySize\(2, 2\) returned 2147483647"):
        qztalvex.memory()


@pytest.mark.parametrize("field,selector", [
    ("load_percent", 1), ("available_physical", 3), ("available_virtual", 5),
    ("available_page_file", 7)])
def test_a_true_zero_is_a_figure(fake, field, selector):
    # A container of 64 GiB with almost nothing used has a load of 0 %; one
    # at its limit has nothing available.
    script_memory(fake, 64 * GiB)
    fake.memory[selector] = 0
    assert getattr(qztalvex.memory(), field) == 0


def test_a_zero_between_successes_is_asked_again(fake):
    script_memory(fake, 64 * GiB, load=37)
    fake["fakeMemoryFailures"] = 1  # the load fails once; its repeat holds
    assert qztalvex.memory().load_percent == 37


@pytest.mark.parametrize("failures", [3, 1000])
def test_a_failed_memory_query_raises(fake, failures):
    # Three failures in a row: the load, its repeat and the total that
    # would have vouched for a true 0.
    script_memory(fake, 64 * GiB)
    fake["fakeMemoryFailures"] = failures
    with pytest.raises(qztalvex.Error) as raised:
        qztalvex.memory()
    assert (raised.value.function, raised.value.value) == ("qzGetMemorySize", 0)


@pytest.mark.parametrize("selector", [2, 4, 6])
def test_a_total_of_zero_raises(fake, selector):
    script_memory(fake, 64 * GiB)
    fake.memory[selector] = 0
    with pytest.raises(qztalvex.Error, match=rf"qzGetMemorySize\({selector}, 1\) returned 0"):
        qztalvex.memory()


@pytest.mark.parametrize("seconds,reported", [
    (1, 1), (SATURATED - 1, SATURATED - 1), (3_000_000_059, 3_000_000_000),
    (3_000_000_119, 3_000_000_060)])
def test_cpu_times_past_32_bits_of_seconds_are_told_in_minutes(fake, seconds, reported):
    fake.times[0], fake.times[1], fake.times[2] = seconds, seconds, 5
    assert qztalvex.cpu_times() == qztalvex.CpuTimes(idle=reported, kernel=reported, user=5)


@pytest.mark.parametrize("which,function", [
    (0, "qzGetIdleTime"), (1, "qzGetKernelTime"), (2, "qzGetUserTime")])
def test_a_cpu_time_of_zero_raises(fake, which, function):
    fake.times[0], fake.times[1], fake.times[2] = 100, 200, 300
    fake.times[which] = 0
    with pytest.raises(qztalvex.Error, match=rf"{function}\(0\) returned 0"):
        qztalvex.cpu_times()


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
    with pytest.raises(qztalvex.Error, match="qzFrequencyCounter"):
        qztalvex.Counter()
    fake["fakeFrequency"] = 10_000_000
    counter = qztalvex.Counter()
    with pytest.raises(qztalvex.Error, match="qzHighCounterStart"):
        counter.start()
    fake["fakeCounterStart"] = 1
    counter.start()
    fake["fakeCounterEnd"] = 12_345
    assert counter.elapsed() == 12_345 / 10_000_000
    fake["fakeCounterEnd"] = SATURATED
    with pytest.raises(qztalvex.Error, match="outgrew"):
        counter.elapsed()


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


# The address space is asked in MiB first; a 32-bit process's is not that large.
@pytest.mark.parametrize("space,reported", [
    (128 * TiB + 5 * MiB + 7, 128 * TiB + 5 * MiB),
    (3 * GiB + 5 * KiB + 7, 3 * GiB + 5 * KiB),
    (1 * GiB + 7, 1 * GiB + 7),
])
def test_the_address_space_keeps_the_finest_unit_that_fits(fake, space, reported):
    script_memory(fake, 64 * GiB)
    fake.memory[4], fake.memory[5] = space, space
    memory = qztalvex.memory()
    assert (memory.total_virtual, memory.available_virtual) == (reported, reported)
