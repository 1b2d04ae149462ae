"""The qztalvex library's figures for Python programs.

Memory (inside a container, its memory limit), the system's CPU times, the
processor's description, an interval counter, process priority and the
cursor, each asked afresh of the shared library on every call::

    import qztalvex
    memory = qztalvex.memory()
    print(memory.total_physical, memory.available_physical)  # bytes

The shared library is loaded at the first call that needs it, not at import:
libqztalvex.so.1 through the system's search on Linux, qztalvex.dll beside
this package or on the DLL search path on Windows, or the file named by the
environment variable QZTALVEX_LIBRARY. When it cannot be loaded, that call
raises Error. Every failure the library reports raises Error (a subclass of
OSError) naming the function and the value it returned; no figure is ever a
silent 0.
"""

from __future__ import annotations

import ctypes
import enum
import os
import threading
from errno import EINVAL, ENOENT, ENXIO, EOVERFLOW
from dataclasses import dataclass
from types import TracebackType

from ._binding import DECODE_ERRORS, ENCODING, WINDOWS, Error, library

__version__ = "1.0.0"

__all__ = [
    "__version__",
    "Counter",
    "CpuTimes",
    "Error",
    "Memory",
    "Priority",
    "Processor",
    "cpu_times",
    "memory",
    "processor",
    "set_priority",
    "show_cursor",
]

# A result too large for 32 bits comes back as this.
SATURATED = 2147483647

_BYTES, _KILOBYTES, _MEGABYTES = 0, 1, 2
_SECONDS, _MINUTES = 0, 1
_LOAD, _TOTAL_PHYSICAL = 1, 2
# Below this many KiB a figure fits in 32 bits of bytes; below this many
# MiB, in 32 bits of KiB.
_BYTES_FIT_KILOBYTES = 2097152


def _failed(
    function: str, arguments: str, value: int, meaning: str, errno: int | None = None
) -> Error:
    return Error(f"{function}({arguments}) returned {value}: {meaning}", function, value, errno)


@dataclass(frozen=True)
class Memory:
    """The memory status, in bytes; the load in percent.

    Inside a cgroup memory limit below the machine's memory (a container, a
    systemd slice), the physical figures are the limit and what is left of
    it, and the page file is the limit plus the swap the cgroup may use.

    Each figure is as exact as the library's 32-bit results allow: to the
    byte below 2 GiB, to the KiB (rounded down) from 2 GiB to 2 TiB, to the
    MiB (rounded down) from 2 TiB to 2 PiB. The seven figures are asked one
    after another, not in one instant.
    """

    load_percent: int
    total_physical: int
    available_physical: int
    total_virtual: int
    available_virtual: int
    total_page_file: int
    available_page_file: int


class _Memory:
    """One memory() call's readings of qzGetMemorySize."""

    def __init__(self) -> None:
        self._ask = library().qzGetMemorySize

    def call(self, selector: int, unit: int) -> int:
        return int(self._ask(selector, unit))

    def confirmed_zero(self, selector: int) -> int:
        """A figure that may truly be 0, asked again in bytes.

        The library gives 0 for every figure when it cannot read the
        memory status; the total physical memory is never 0, so a total
        asked right after the repeat tells a true 0 from a failure.
        """
        again = self.call(selector, _BYTES)
        if again == 0 and self.call(_TOTAL_PHYSICAL, _KILOBYTES) == 0:
            raise _failed("qzGetMemorySize", f"{selector}, {_BYTES}", 0, "the failure value")
        return again

    def figure(self, selector: int, may_be_zero: bool, large: bool = False) -> int:
        """One figure in bytes, in the finest unit that does not saturate.

        A large figure (a 64-bit address space) is asked in MiB first: from
        2 TiB up, where KiB saturate, that is its finest unit.
        """
        if large:
            megabytes = self.call(selector, _MEGABYTES)
            if _BYTES_FIT_KILOBYTES <= megabytes < SATURATED:
                return megabytes * 1048576
        kilobytes = self.call(selector, _KILOBYTES)
        if kilobytes == 0:
            if may_be_zero:
                return self.confirmed_zero(selector)
            raise _failed("qzGetMemorySize", f"{selector}, {_KILOBYTES}", 0, "the failure value")
        if kilobytes == SATURATED:
            megabytes = self.call(selector, _MEGABYTES)
            if megabytes == SATURATED:
                raise _failed(
                    "qzGetMemorySize",
                    f"{selector}, {_MEGABYTES}",
                    megabytes,
                    "2147483647 MiB or more, past what 32 bits can tell",
                )
            # 0 here: the query failed after it had just worked.
            if megabytes == 0:
                raise _failed("qzGetMemorySize", f"{selector}, {_MEGABYTES}", 0, "the failure value")
            # Both readings are lower bounds: a true 2147483647 KiB reads
            # as a saturated figure, and as 1 MiB less in MiB.
            return max(megabytes * 1048576, kilobytes * 1024)
        if kilobytes < _BYTES_FIT_KILOBYTES:
            # 2147483647 is a true byte count when the kilobytes say so.
            exact = self.call(selector, _BYTES)
            if 0 < exact < SATURATED or exact // 1024 == kilobytes:
                return exact
        return kilobytes * 1024

    def load(self) -> int:
        load = self.call(_LOAD, _BYTES)
        return load if load != 0 else self.confirmed_zero(_LOAD)


def memory() -> Memory:
    """The memory status as the library reports it (see Memory)."""
    ask = _Memory()
    return Memory(
        load_percent=ask.load(),
        total_physical=ask.figure(2, may_be_zero=False),
        available_physical=ask.figure(3, may_be_zero=True),
        total_virtual=ask.figure(4, may_be_zero=False, large=True),
        available_virtual=ask.figure(5, may_be_zero=True, large=True),
        total_page_file=ask.figure(6, may_be_zero=False),
        available_page_file=ask.figure(7, may_be_zero=True),
    )


@dataclass(frozen=True)
class CpuTimes:
    """System-wide CPU time since boot, in whole seconds, all processors added.

    Kernel time includes idle time, as Windows counts it. Each is exact to
    the second up to 2147483647 s (68 years of processor time, which a large
    machine reaches in months) and to the minute beyond.
    """

    idle: int
    kernel: int
    user: int


def _cpu_time(name: str) -> int:
    function = getattr(library(), name)
    seconds = int(function(_SECONDS))
    if seconds == 0:
        raise _failed(name, str(_SECONDS), 0, "the failure value")
    if seconds != SATURATED:
        return seconds
    minutes = int(function(_MINUTES))
    if minutes in (0, SATURATED):
        raise _failed(name, str(_MINUTES), minutes, "no figure in minutes either")
    return minutes * 60


def cpu_times() -> CpuTimes:
    """The system's idle, kernel and user time (see CpuTimes).

    The library cannot tell a time below one second from a failure: both
    raise Error.
    """
    return CpuTimes(
        idle=_cpu_time("qzGetIdleTime"),
        kernel=_cpu_time("qzGetKernelTime"),
        user=_cpu_time("qzGetUserTime"),
    )


@dataclass(frozen=True)
class Processor:
    """The first processor as the system's hardware description records it."""

    name: str
    identifier: str
    vendor: str
    speed_mhz: int


# The library writes a value, its terminating zero and at most two bytes more.
_PROCESSOR_BUFFER_BYTES = 257
# The registry's statuses, and the system's error numbers for them.
_STRING_FAILURES = {
    2: ("no such value", ENOENT),
    234: ("the value is too long", EOVERFLOW),
    87: ("no buffer", EINVAL),
}
# A byte the library never leaves in the buffer where it writes a zero.
_UNTOUCHED = 0xFF


def _processor_string(name: str) -> str:
    buffer = (ctypes.c_ubyte * _PROCESSOR_BUFFER_BYTES)(
        *([_UNTOUCHED] * _PROCESSOR_BUFFER_BYTES)
    )
    result = int(getattr(library(), name)(buffer))
    # On success the result is the value's length plus two and the value's
    # terminating zero lies at length; on failure the result is a status and
    # the buffer is untouched. A status equals the result of some value
    # (2: an empty one), so the zero the library writes decides.
    length = result - 2
    if 0 <= length < _PROCESSOR_BUFFER_BYTES and buffer[length] == 0:
        return bytes(buffer[:length]).decode(ENCODING, errors=DECODE_ERRORS)
    meaning, errno = _STRING_FAILURES.get(
        result, ("neither a length nor a status the library gives", None)
    )
    raise _failed(name, "buffer", result, meaning, errno)


def processor() -> Processor:
    """The first processor's name, identifier, vendor and rated speed in MHz.

    Bytes are decoded as the system wrote them: UTF-8 on Linux (the text of
    /proc/cpuinfo), a byte that is not UTF-8 shown as \\xNN; the ANSI code
    page on Windows.
    """
    speed = int(library().qzProcSpeed())
    if speed == 0:
        raise _failed("qzProcSpeed", "", 0, "no processor description", ENOENT)
    if speed == 260:
        raise _failed("qzProcSpeed", "", 260, "no speed recorded", ENOENT)
    return Processor(
        name=_processor_string("qzProcessorName"),
        identifier=_processor_string("qzProcessorIdentifier"),
        vendor=_processor_string("qzProcessorVendor"),
        speed_mhz=speed,
    )


# The library keeps one counter start for the whole process; the generation
# says which Counter made the last one.
_counter_lock = threading.Lock()
_counter_generation = 0


class Counter:
    """Times an interval with the library's high-resolution counter.

    The library keeps one start for the whole process, so elapsed() raises
    Error when another Counter has started since this one did (a start made
    by other code through the C interface cannot be seen). The counter
    saturates after 2147483647 ticks (214 s at Linux's 10 MHz), which also
    raises Error. As a context manager it starts on entry, and on a normal
    exit keeps the interval in ``seconds``::

        with qztalvex.Counter() as counter:
            work()
        print(counter.seconds)
    """

    def __init__(self) -> None:
        self._generation: int | None = None
        self.seconds: float | None = None
        frequency = int(library().qzFrequencyCounter())
        if frequency <= 0:
            raise _failed("qzFrequencyCounter", "", frequency, "no counter frequency")
        self.frequency: int = frequency

    def start(self) -> None:
        global _counter_generation
        with _counter_lock:
            if int(library().qzHighCounterStart()) == 0:
                raise _failed("qzHighCounterStart", "", 0, "the failure value")
            _counter_generation += 1
            self._generation = _counter_generation

    def elapsed(self) -> float:
        """Seconds since start(), to the counter's tick."""
        with _counter_lock:
            if self._generation is None:
                raise RuntimeError("Counter.elapsed() before start()")
            ticks = int(library().qzHighCounterEnd())
            if self._generation != _counter_generation:
                raise Error(
                    f"qzHighCounterEnd() returned {ticks}, counted from another Counter's "
                    "start: it has started since this one",
                    "qzHighCounterEnd",
                    ticks,
                )
        if ticks == SATURATED or ticks < 0:
            raise _failed("qzHighCounterEnd", "", ticks, "the interval outgrew the counter")
        return ticks / self.frequency

    def __enter__(self) -> Counter:
        self.start()
        return self

    def __exit__(
        self,
        kind: type[BaseException] | None,
        error: BaseException | None,
        trace: TracebackType | None,
    ) -> None:
        if kind is None:
            self.seconds = self.elapsed()


class Priority(enum.Enum):
    """The four scheduling classes (Linux nice values in brackets)."""

    REALTIME = "qzSetPriorityReal"  # -20
    HIGH = "qzSetPriorityHigh"  # -14
    NORMAL = "qzSetPriorityNormal"  # 0
    IDLE = "qzSetPriorityIdle"  # 19


def _int32(value: int, what: str) -> int:
    """A 32-bit window number: signed, or unsigned as X11 and HWND values are."""
    if not -(2**31) <= value < 2**32:
        raise ValueError(f"{what} {value} does not fit in 32 bits")
    return value - 2**32 if value >= 2**31 else value


def set_priority(window: int, level: Priority) -> None:
    """Sets the priority class of the process that owns a window.

    window: an X11 window id on Linux (on the local X server of DISPLAY),
    a window handle on Windows. Raising a process's priority needs the
    privilege to do so (root or CAP_SYS_NICE on Linux).
    """
    name = Priority(level).value
    if int(getattr(library(), name)(_int32(window, "window"))) == 0:
        raise _failed(name, str(window), 0, "the failure value")


def show_cursor(show: bool) -> int:
    """Raises (show) or lowers the cursor's display count; returns the new count.

    The pointer is visible while the count is 0 or more. On Linux it is
    hidden on the X display that DISPLAY names; where DISPLAY names none, the
    library moves only the count and hides nothing, so lowering the count
    below 0 there raises Error (errno ENXIO) and raises the count again: the
    call leaves nothing changed. A display that is named but cannot be
    reached is not reported by the library.
    """
    cursor = library().qzShowCursor
    count = int(cursor(1 if show else 0))
    if not show and count < 0 and not WINDOWS and not os.environ.get("DISPLAY"):
        cursor(1)
        raise Error(
            f"qzShowCursor(0) returned {count}, but DISPLAY names no X display: the "
            "pointer was not hidden, and the count was raised again",
            "qzShowCursor",
            count,
            ENXIO,
        )
    return count
