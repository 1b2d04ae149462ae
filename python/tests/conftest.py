"""Fixtures: the real library as C sees it, and the scripted stand-in."""

from __future__ import annotations

import ctypes
import os
from collections.abc import Iterator

import pytest

from qztalvex import _binding

# CTest names the build's library; without it the installed one is used.
REAL_LIBRARY = os.environ.get(_binding.PATH_VARIABLE) or "libqztalvex.so.1"
FAKE_VARIABLE = "QZTALVEX_FAKE_LIBRARY"


@pytest.fixture(scope="session")
def c_library() -> ctypes.CDLL:
    """The real library, bound here on its own, for the C caller's answers."""
    try:
        library = ctypes.CDLL(REAL_LIBRARY)
    except OSError as error:
        pytest.skip(f"the qztalvex library is not here to compare with: {error}")
    for name, arguments in _binding.SIGNATURES.items():
        getattr(library, name).argtypes = list(arguments)
        getattr(library, name).restype = _binding.INT
    return library


class Fake:
    """The scripted library's variables (see fake_library.c)."""

    SCALARS = ("fakeMemoryFailures", "fakeCounterStart", "fakeCounterEnd", "fakeFrequency",
               "fakeSpeed", "fakePriorityResult", "fakePriorityCalled", "fakeWindow",
               "fakeCursorCount", "fakeShow", "fakeRecordFailures")

    def __init__(self, library: ctypes.CDLL):
        self.memory = (ctypes.c_int64 * 8).in_dll(library, "fakeMemory")
        self.times = (ctypes.c_int64 * 3).in_dll(library, "fakeTimes")
        self.time_units = (ctypes.c_int64 * 3).in_dll(library, "fakeTimeUnits")
        self.ticks = ctypes.c_int64.in_dll(library, "fakeTicks")
        self.strings = ((ctypes.c_char * 300) * 3).in_dll(library, "fakeStrings")
        self.string_status = (ctypes.c_int32 * 3).in_dll(library, "fakeStringStatus")
        self.scalars = {name: ctypes.c_int32.in_dll(library, name) for name in self.SCALARS}
        for array in (self.memory, self.times, self.time_units, self.ticks, self.strings,
                      self.string_status):
            ctypes.memset(ctypes.addressof(array), 0, ctypes.sizeof(array))
        for scalar in self.scalars.values():
            scalar.value = 0

    def __getitem__(self, name: str) -> int:
        return self.scalars[name].value

    def __setitem__(self, name: str, value: int) -> None:
        self.scalars[name].value = value


@pytest.fixture
def fake(monkeypatch: pytest.MonkeyPatch) -> Iterator[Fake]:
    """The package pointed at the scripted library, every answer reset to 0."""
    path = os.environ.get(FAKE_VARIABLE)
    if not path:
        pytest.skip(f"{FAKE_VARIABLE} does not name the scripted library (CTest sets it)")
    script = Fake(ctypes.CDLL(path))
    monkeypatch.setenv(_binding.PATH_VARIABLE, path)
    _binding.forget()
    yield script
    _binding.forget()
