"""Finds the qztalvex shared library and declares its sixteen functions."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from errno import ENOENT
from typing import Any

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
# The library's 8-bit strings: the system's ANSI code page on Windows; on
# Linux the bytes of /proc/cpuinfo as the kernel wrote them, UTF-8 like all
# its text. A byte that is not UTF-8 is shown as \xNN, neither lost nor fatal.
ENCODING = "mbcs" if WINDOWS else "utf-8"
DECODE_ERRORS = "replace" if WINDOWS else "backslashreplace"

# A wheel built by the project carries the library (and its X11 helper in
# qztalvex/ beside it) in this folder of the package.
CARRIED_DIRECTORY = "_native"
SONAME = "libqztalvex.so.1"


class Error(OSError):
    """A qztalvex call failed, or the library could not be loaded.

    ``function`` names the library function that failed, or that was about
    to be called when the library could not be loaded; ``value`` is the
    failure value it returned (None when it was never called). ``errno`` is
    the system's error number where the failure has one (the library or a
    processor value not found, a value too long), else None: the C interface
    reports no error number, so none is read from the C library's errno.
    """

    def __init__(
        self,
        message: str,
        function: str | None = None,
        value: int | None = None,
        errno: int | None = None,
    ):
        # OSError(number, text) is what sets errno and strerror.
        if errno is None:
            super().__init__(message)
        else:
            super().__init__(errno, os.strerror(errno))
        self.message = message
        self.function = function
        self.value = value

    def __str__(self) -> str:
        return self.message

    def __repr__(self) -> str:
        return (
            f"qztalvex.Error({self.message!r}, function={self.function!r}, "
            f"value={self.value!r}, errno={self.errno!r})"
        )

    def __reduce__(self) -> tuple[type[Error], tuple[str, str | None, int | None, int | None]]:
        return type(self), (self.message, self.function, self.value, self.errno)


# Tracebacks and reprs name it where callers catch it.
Error.__module__ = "qztalvex"


def _chosen() -> str | None:
    """QZTALVEX_LIBRARY as a file to load: a path with a directory in it is
    taken from the current directory, as a shell takes it, and made absolute
    then; a bare file name is left to the system's library search."""
    chosen = os.environ.get(PATH_VARIABLE)
    if not chosen:
        return None
    return os.path.abspath(chosen) if os.path.dirname(chosen) else chosen


def _candidates() -> list[str]:
    """The files to try, in order."""
    chosen = _chosen()
    if chosen:
        return [chosen]
    here = os.path.dirname(os.path.abspath(__file__))
    if WINDOWS:
        # The DLL beside the package, else by name on the DLL search path
        # (the application's directory, the system's, os.add_dll_directory).
        beside = os.path.join(here, "qztalvex.dll")
        return [beside, "qztalvex.dll"] if os.path.exists(beside) else ["qztalvex.dll"]
    # The library a wheel carries, before the system's.
    carried = os.path.join(here, CARRIED_DIRECTORY, SONAME)
    return [carried, SONAME] if os.path.exists(carried) else [SONAME]


def _open(path: str) -> ctypes.CDLL:
    # The 32-bit DLL exports __stdcall functions; on 64-bit Windows and
    # elsewhere there is one calling convention.
    if WINDOWS and ctypes.sizeof(ctypes.c_void_p) == 4:
        win_dll: type[ctypes.CDLL] = getattr(ctypes, "WinDLL")
        return win_dll(path)
    return ctypes.CDLL(path)


_loading = threading.Lock()
_loaded: ctypes.CDLL | None = None


def _load(function: str) -> ctypes.CDLL:
    problems = []
    missing = True  # every candidate absent, rather than unloadable
    for path in _candidates():
        try:
            library = _open(path)
            break
        except OSError as error:
            problems.append(str(error))
            if os.path.dirname(path):
                missing = missing and not os.path.exists(path)
            else:
                missing = missing and os.strerror(ENOENT) in str(error)
    else:
        raise Error(
            "the qztalvex library could not be loaded (install libqztalvex1, or set "
            f"{PATH_VARIABLE} to its path): " + "; ".join(problems),
            function,
            errno=ENOENT if missing else None,
        )
    for name, arguments in SIGNATURES.items():
        try:
            bound = getattr(library, name)
        except AttributeError:
            raise Error(f"{path} is not the qztalvex library: it lacks {name}", function) from None
        bound.argtypes = list(arguments)
        bound.restype = INT
    return library


def _library(function: str) -> ctypes.CDLL:
    global _loaded
    if _loaded is None:
        with _loading:
            if _loaded is None:
                _loaded = _load(function)
    return _loaded


class _Functions:
    """The library's functions by name (``library().qzProcSpeed``), loading
    the library at the first one asked for; a load that fails raises Error
    naming that function."""

    def __getattr__(self, name: str) -> Any:
        # Python's own probes (__wrapped__, _ipython_...) are not functions
        # of the library and load nothing.
        if name.startswith("_"):
            raise AttributeError(name)
        return getattr(_library(name), name)


_functions = _Functions()


def library() -> Any:
    """The library's functions, loaded at the first use and kept; Error when
    it cannot be loaded. A failed load is not remembered: the next call tries
    again."""
    return _functions


def forget() -> None:
    """Lets the next call load the library again (after QZTALVEX_LIBRARY changed)."""
    global _loaded
    with _loading:
        _loaded = None
