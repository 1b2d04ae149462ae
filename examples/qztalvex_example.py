#!/usr/bin/env python3
"""Calls the qztalvex library from Python through ctypes.

Prints the seven memory figures in kilobytes, the same in bytes from one
record (the 1.1 library's qzGetMemoryStatus), the system's CPU times, the
interval counter's frequency and the processor's description.

The library is the file given as the first argument, or the one the system
finds by the name "qztalvex" (installed, or on LD_LIBRARY_PATH), or the one
in a build tree beside this file (../build/lib).

    python3 qztalvex_example.py [path/to/libqztalvex.so.1]
"""
import ctypes
import ctypes.util
import os
import sys

# Every argument and result is a signed 32-bit integer; the three processor
# string functions take a byte buffer instead.
INT = ctypes.c_int32
BUFFER = ctypes.POINTER(ctypes.c_ubyte)
U32, U64 = ctypes.c_uint32, ctypes.c_uint64


# The records of the three functions the 1.1 library adds, as qztalvex.h
# lays them out; size is set to the record's size before each call.
class MemoryStatus(ctypes.Structure):
    _fields_ = [("size", U32), ("loadPercent", U32), ("totalPhysical", U64),
                ("availablePhysical", U64), ("totalVirtual", U64), ("availableVirtual", U64),
                ("totalPageFile", U64), ("availablePageFile", U64)]


class SystemTimes(ctypes.Structure):
    _fields_ = [("size", U32), ("reserved", U32), ("idle", U64), ("kernel", U64), ("user", U64)]


class Counter(ctypes.Structure):
    _fields_ = [("size", U32), ("reserved", U32), ("ticks", U64), ("frequency", U64)]


SIGNATURES = {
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
    "qzGetMemoryStatus": (ctypes.POINTER(MemoryStatus),),
    "qzGetSystemTimes": (ctypes.POINTER(SystemTimes),),
    "qzGetCounter": (ctypes.POINTER(Counter),),
}

# The library writes the value, its terminating zero and up to two bytes
# more: a buffer for the largest value it reads holds 257 bytes.
PROCESSOR_BUFFER_BYTES = 257

MEMORY_FIGURES = ["load %", "total physical", "available physical", "total virtual",
                  "available virtual", "total page file", "available page file"]
KILOBYTES = 1
SECONDS = 0


def library_path():
    if len(sys.argv) > 1:
        return sys.argv[1]
    found = ctypes.util.find_library("qztalvex")
    if found:
        return found
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(here, os.pardir, "build", "lib", "libqztalvex.so.1")


def load(path):
    library = ctypes.CDLL(path)
    for name, arguments in SIGNATURES.items():
        function = getattr(library, name)
        function.argtypes = list(arguments)
        function.restype = INT
    return library


def processor_string(function):
    """The string the library copies, or None when it reports a failure."""
    buffer = (ctypes.c_ubyte * PROCESSOR_BUFFER_BYTES)()
    result = function(buffer)
    # On success the result is the value's length with its zero, plus one,
    # and the buffer holds it; on failure the buffer is left as it was (all
    # zero), so an empty string means there is nothing to show.
    text = bytes(buffer).split(b"\0", 1)[0]
    if result < 1 or not text:
        return None
    return text.decode("latin-1")


def main():
    path = library_path()
    try:
        qz = load(path)
    except OSError as error:
        sys.exit("qztalvex_example: cannot load %s: %s" % (path, error))

    for selector, name in enumerate(MEMORY_FIGURES, start=1):
        print("%-20s %d" % (name, qz.qzGetMemorySize(selector, KILOBYTES)))
    status = MemoryStatus(size=ctypes.sizeof(MemoryStatus))
    if qz.qzGetMemoryStatus(ctypes.byref(status)):
        print("%-20s %d of %d bytes available" % ("memory status", status.availablePhysical,
                                                  status.totalPhysical))
    print("%-20s %d s" % ("idle time", qz.qzGetIdleTime(SECONDS)))
    print("%-20s %d s" % ("kernel time", qz.qzGetKernelTime(SECONDS)))
    print("%-20s %d s" % ("user time", qz.qzGetUserTime(SECONDS)))
    print("%-20s %d Hz" % ("counter frequency", qz.qzFrequencyCounter()))

    for name, function in (("processor", qz.qzProcessorName),
                           ("identifier", qz.qzProcessorIdentifier),
                           ("vendor", qz.qzProcessorVendor)):
        text = processor_string(function)
        print("%-20s %s" % (name, text if text is not None else "(not described)"))
    print("%-20s %d MHz" % ("speed", qz.qzProcSpeed()))


if __name__ == "__main__":
    main()
