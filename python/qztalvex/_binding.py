"""Finds the qztalvex shared library and declares its sixteen functions."""

from __future__ import annotations

import ctypes
import os
import sys
import threading

# Every argument and result is a signed 32-bit integer; the three processor
# string functions take the address of a byte buffer instead.
INT = ctypes.c_int32
BUFFER = ctypes.POINTER(ctypes.c_ubyte)
SIGNATURES: dict[str, tuple[type, ...]] = {
    "qzGetMemorySize": (INT, INT),
    "qzGetIdleTime": (INT,),
    "qzGetKernelTime": (INT,),
    "qzGetUserTime": (INT,),
    "qzHighCounterStart": (),
    "qzHighCounterEnd": (),
    "qzFrequencyCounter": (),
    "qzProcSpeed": (),
    "qzProcessorName": (BUFFER,),
    "qzProcessorIdentifier": (BUFFER,),
    "qzProcessorVendor": (BUFFER,),
    "qzSetPriorityReal": (INT,),
    "qzSetPriorityHigh": (INT,),
    "qzSetPriorityNormal": (INT,),
    "qzSetPriorityIdle": (INT,),
    "qzShowCursor": (INT,),
}

# Where a build tree's library is, for a library that is not installed.
PATH_VARIABLE = "QZTALVEX_LIBRARY"

WINDOWS = sys.platform == "win32"
# The library's 8-bit strings: the system's ANSI code page on Windows, bytes
# as they stand in /proc/cpuinfo (read as Latin-1) elsewhere.
ENCODING = "mbcs" if WINDOWS else "latin-1"


class Error(OSError):
    """A qztalvex call failed, or the library could not be loaded.

    ``function`` names the library function and ``value`` is the failure
    value it returned; both are None when the library itself is missing.
    """

    def __init__(self, message: str, function: str | None = None, value: int | None = None):
        super().__init__(message)
        self.function = function
        self.value = value

    def __str__(self) -> str:
        return str(self.args[0])


def _candidates() -> list[str]:
    """The files to try, in order."""
    chosen = os.environ.get(PATH_VARIABLE)
    if chosen:
        return [chosen]
    if WINDOWS:
        # The DLL beside the package, else by name on the DLL search path
        # (the application's directory, the system's, os.add_dll_directory).
        beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), "qztalvex.dll")
        return [beside, "qztalvex.dll"] if os.path.exists(beside) else ["qztalvex.dll"]
    return ["libqztalvex.so.1"]


def _open(path: str) -> ctypes.CDLL:
    # The 32-bit DLL exports __stdcall functions; on 64-bit Windows and
    # elsewhere there is one calling convention.
    if WINDOWS and ctypes.sizeof(ctypes.c_void_p) == 4:
        win_dll: type[ctypes.CDLL] = getattr(ctypes, "WinDLL")
        return win_dll(path)
    return ctypes.CDLL(path)


_loading = threading.Lock()
_loaded: ctypes.CDLL | None = None


def _load() -> ctypes.CDLL:
    problems = []
    for path in _candidates():
        try:
            library = _open(path)
            break
        except OSError as error:
            problems.append(str(error))
    else:
        raise Error(
            "the qztalvex library could not be loaded (install libqztalvex1, or set "
            f"{PATH_VARIABLE} to its path): " + "; ".join(problems)
        )
    for name, arguments in SIGNATURES.items():
        try:
            function = getattr(library, name)
        except AttributeError:
            raise Error(f"{library._name} is not the qztalvex library: it lacks {name}") from None
        function.argtypes = list(arguments)
        function.restype = INT
    return library


def library() -> ctypes.CDLL:
    """The library, loaded at its first use and kept; Error when it cannot be.

    A failed load is not remembered: the next call tries again.
    """
    global _loaded
    if _loaded is None:
        with _loading:
            if _loaded is None:
                _loaded = _load()
    return _loaded


def forget() -> None:
    """Lets the next call load the library again (after QZTALVEX_LIBRARY changed)."""
    global _loaded
    with _loading:
        _loaded = None
