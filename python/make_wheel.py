"""Makes the self-contained wheel of the Python package: the package as it
stands, with the build's library and its X11 helper program carried inside
it, in qztalvex/_native/ (the helper in qztalvex/ beside the library, where
the library looks for it), so that pip installs the figures into a virtual
environment on a machine with no qztalvex package of the system's.

The tag says what the files need: the wheel's architecture is the
library's (read from its ELF header), its C library glibc at the newest
symbol version the two files ask for (read with readelf), as a PEP 600
manylinux tag. The helper also needs libxcb, libxcb-res and libxcb-xfixes,
which that policy does not list; only priority and cursor use it.

Usage: make_wheel.py --package DIR --library FILE --helper FILE --version V
       --readelf PROGRAM [--strip PROGRAM] --out DIR [--stamp FILE]
Prints the wheel's path. The same inputs make the same wheel, byte for byte.
"""

from __future__ import annotations

import argparse
import ast
import base64
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

NAME = "qztalvex"
CARRIED = "_native"
SONAME = "libqztalvex.so.1"
# Every entry carries this time: 1980-01-01, the first a ZIP can hold.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)

# e_machine to the architecture's name in platform tags.
MACHINES = {3: "i686", 62: "x86_64", 183: "aarch64", 40: "armv7l", 22: "s390x",
            243: "riscv64", 258: "loongarch64"}

SUMMARY = ("Machine figures through the qztalvex library: memory (inside a container, "
           "its limit), CPU times, an interval counter, the processor")


def fail(message: str) -> None:
    print(f"make_wheel: {message}", file=sys.stderr)
    sys.exit(1)


def architecture(path: str) -> str:
    with open(path, "rb") as elf:
        header = elf.read(20)
    if len(header) < 20 or header[:4] != b"\x7fELF":
        fail(f"{path} is not an ELF file")
    order = "<" if header[5] == 1 else ">"
    (machine,) = struct.unpack(order + "H", header[18:20])
    if machine == 21:  # PowerPC 64, either byte order
        return "ppc64le" if order == "<" else "ppc64"
    if machine not in MACHINES:
        fail(f"{path}: no wheel tag known for ELF machine {machine}")
    return MACHINES[machine]


def glibc_needed(readelf: str, paths: list[str]) -> tuple[int, int]:
    """The newest GLIBC_x.y symbol version any of the files needs."""
    newest = (2, 17)  # the oldest that any manylinux_x_y tag names
    for path in paths:
        text = subprocess.run([readelf, "-V", "--wide", path], check=True,
                              capture_output=True, text=True).stdout
        for major, minor in re.findall(r"Name: GLIBC_(\d+)\.(\d+)", text):
            newest = max(newest, (int(major), int(minor)))
    return newest


def package_version(package: str) -> str:
    with open(os.path.join(package, "__init__.py"), encoding="utf-8") as source:
        for node in ast.parse(source.read()).body:
            if isinstance(node, ast.Assign) and any(
                    isinstance(target, ast.Name) and target.id == "__version__"
                    for target in node.targets):
                return str(ast.literal_eval(node.value))
    fail(f"{package}/__init__.py sets no __version__")
    return ""


def record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def main() -> None:
    parser = argparse.ArgumentParser()
    for option in ("--package", "--library", "--helper", "--version", "--readelf", "--out"):
        parser.add_argument(option, required=True)
    parser.add_argument("--strip", default="")
    parser.add_argument("--stamp", default="")
    parser.add_argument("--licence", default="")
    options = parser.parse_args()

    version = package_version(options.package)
    if version != options.version:
        fail(f"the package's __version__ is {version}, the project's {options.version}")
    machine = architecture(options.library)
    if architecture(options.helper) != machine:
        fail("the library and its helper are built for different machines")
    major, minor = glibc_needed(options.readelf, [options.library, options.helper])
    tag = f"py3-none-manylinux_{major}_{minor}_{machine}"
    wheel_name = f"{NAME}-{version}-{tag}.whl"

    files: list[tuple[str, bytes, bool]] = []  # name in the wheel, content, executable
    for directory, subdirectories, names in os.walk(options.package):
        subdirectories[:] = sorted(d for d in subdirectories
                                   if d != "__pycache__" and d != CARRIED)
        for name in sorted(names):
            if name.endswith((".pyc", ".pyo")):
                continue
            path = os.path.join(directory, name)
            inside = os.path.relpath(path, os.path.dirname(os.path.abspath(options.package)))
            with open(path, "rb") as source:
                files.append((inside.replace(os.sep, "/"), source.read(), False))
    with tempfile.TemporaryDirectory() as scratch:
        for source, inside, executable in (
                (options.library, f"{NAME}/{CARRIED}/{SONAME}", False),
                (options.helper, f"{NAME}/{CARRIED}/{NAME}/{NAME}-x11", True)):
            copy = os.path.join(scratch, os.path.basename(inside))
            shutil.copyfile(source, copy)
            if options.strip:
                subprocess.run([options.strip, "--strip-unneeded", copy], check=True)
            with open(copy, "rb") as stripped:
                files.append((inside, stripped.read(), executable))

    info = f"{NAME}-{version}.dist-info"
    metadata = "\n".join([
        "Metadata-Version: 2.1",
        f"Name: {NAME}",
        f"Version: {version}",
        f"Summary: {SUMMARY}",
        "License: Expat",
        "Requires-Python: >=3.9",
        "Description-Content-Type: text/plain",
        "",
        f"A platform wheel for Linux on {machine} with glibc {major}.{minor} or newer. It",
        f"carries {SONAME} and its X11 helper program in {NAME}/{CARRIED}/ and loads",
        "them before any of the system's. The library needs libstdc++.so.6 and",
        "libgcc_s.so.1; the helper, used only by set_priority() and show_cursor(),",
        "needs libxcb.so.1, libxcb-res.so.0 and libxcb-xfixes.so.0 (Debian: libxcb1,",
        "libxcb-res0, libxcb-xfixes0); without them set_priority() raises Error and",
        "show_cursor() moves only the count.",
        "",
    ]).encode()
    wheel = "\n".join([
        "Wheel-Version: 1.0",
        "Generator: qztalvex make_wheel.py",
        "Root-Is-Purelib: false",
        f"Tag: {tag}",
        "",
    ]).encode()
    files.append((f"{info}/METADATA", metadata, False))
    files.append((f"{info}/WHEEL", wheel, False))
    if options.licence:
        with open(options.licence, "rb") as licence:
            files.append((f"{info}/LICENSE", licence.read(), False))
    record = "".join(record_line(name, data) + "\n" for name, data, _ in files)
    record += f"{info}/RECORD,,\n"
    files.append((f"{info}/RECORD", record.encode(), False))

    os.makedirs(options.out, exist_ok=True)
    for old in os.listdir(options.out):
        if old.startswith(f"{NAME}-") and old.endswith(".whl"):
            os.remove(os.path.join(options.out, old))
    path = os.path.join(options.out, wheel_name)
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, executable in files:
            entry = zipfile.ZipInfo(name, ZIP_TIME)
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    os.replace(path + ".part", path)
    if options.stamp:
        with open(options.stamp, "w", encoding="utf-8") as stamp:
            stamp.write(path + "\n")
    print(path)


if __name__ == "__main__":
    main()
