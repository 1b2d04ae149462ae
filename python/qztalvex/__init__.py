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
silent 0. The package needs the 1.1 library or later: memory(), cpu_times()
and Counter each make one call that fills a record in 64 bits.
"""

from __future__ import annotations

import ctypes
import enum
import os
from errno import EINVAL, ENOENT, ENXIO, EOVERFLOW
from dataclasses import dataclass
from types import TracebackType
from typing import TypeVar

from . import _binding
from ._binding import DECODE_ERRORS, ENCODING, WINDOWS, Error, library

_Record = TypeVar("_Record", bound=ctypes.Structure)

__version__ = "1.1.0"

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

# 100-ns intervals in a second: the unit of the system's CPU times.
_INTERVALS_PER_SECOND = 10_000_000


def _failed(
    function: str, arguments: str, value: int, meaning: str, errno: int | None = None
) -> Error:
    return Error(f"{function}({arguments}) returned {value}: {meaning}", function, value, errno)


def _record(function: str, kind: type[_Record]) -> _Record:
    """One call of a 1.1 record function: the record, filled from one reading."""
    record = kind(size=ctypes.sizeof(kind))
    if int(getattr(library(), function)(ctypes.byref(record))) == 0:
        raise _failed(function, "record", 0, "the failure value")
    return record


@dataclass(frozen=True)
class Memory:
    """The memory status, in bytes to the byte; the load in percent.

    Inside a cgroup memory limit below the machine's memory (a container, a
    systemd slice), the physical figures are the limit and what is left of
    it, and the page file is the limit plus the swap the cgroup may use.
    All seven figures come from one reading: the load is the share of
    total_physical that available_physical leaves in use, rounded.
    """

    load_percent: int
    total_physical: int
    available_physical: int
    total_virtual: int
    available_virtual: int
    total_page_file: int
    available_page_file: int


def memory() -> Memory:
    """The memory status as the library reports it (see Memory): one call."""
    r = _record("qzGetMemoryStatus", _binding.MemoryStatus)
    return Memory(
        load_percent=r.loadPercent,
        total_physical=r.totalPhysical,
        available_physical=r.availablePhysical,
        total_virtual=r.totalVirtual,
        available_virtual=r.availableVirtual,
        total_page_file=r.totalPageFile,
        available_page_file=r.availablePageFile,
    )


@dataclass(frozen=True)
class CpuTimes:
    """System-wide CPU time since boot in seconds, all processors added.

    Kernel time includes idle time, as Windows counts it. The system counts
    in 100 ns; a float holds that exactly for the first 28 years of
    processor time and to well under a microsecond long after.
    """

    idle: float
    kernel: float
    user: float


def cpu_times() -> CpuTimes:
    """The system's idle, kernel and user time (see CpuTimes), from one reading."""
    r = _record("qzGetSystemTimes", _binding.SystemTimes)
    return CpuTimes(
        idle=r.idle / _INTERVALS_PER_SECOND,
        kernel=r.kernel / _INTERVALS_PER_SECOND,
        user=r.user / _INTERVALS_PER_SECOND,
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


class Counter:
    """Times an interval with the library's high-resolution counter.

    Each Counter keeps its own start, so any number of them (and the C
    interface's own start) time intervals side by side. Ticks are 64-bit:
    an interval of any length is measured, to the tick. As a context manager
    it starts on entry, and on a normal exit keeps the interval in
    ``seconds``::

        with qztalvex.Counter() as counter:
            work()
        print(counter.seconds)
    """

    def __init__(self) -> None:
        self._start: int | None = None
        self.seconds: float | None = None
        self.frequency: int = int(self._read().frequency)

    @staticmethod
    def _read() -> _binding.CounterRecord:
        return _record("qzGetCounter", _binding.CounterRecord)

    def start(self) -> None:
        self._start = int(self._read().ticks)

    def elapsed(self) -> float:
        """Seconds since start(), to the counter's tick."""
        if self._start is None:
            raise RuntimeError("Counter.elapsed() before start()")
        return (int(self._read().ticks) - self._start) / self.frequency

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
