"""The Windows DLL through the same package, under wine."""

import pytest


def test_the_windows_dll_through_the_package():
    # The package binds qztalvex.dll with WinDLL on 32-bit Windows and CDLL on
    # 64-bit; trying that needs a Windows build of Python to run under wine.
    pytest.skip("no Windows Python to run under wine: Debian packages none, and the tests "
                "download nothing (the DLL's exports are tested from C under wine)")
