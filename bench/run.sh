#!/usr/bin/env bash
# Builds the benchmarks in the test command's build and prints the table:
# every export against its floor and its peer, medians of repetitions, then
# the window's own figures: the Qt window's, and the Windows window's under
# wine64 on a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qz_need "${QZ_BUILD_PACKAGES[@]}" libbenchmark-dev libuv1-dev mingw-w64 wine64 xvfb googletest \
    python3-psutil

build=${QZ_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_BENCH=ON >/dev/null
cmake --build "$build" --target qztalvex qztalvex_bench window_probe
"$build/bin/qztalvex_bench" "$@"
echo
QZTALVEX_LIBRARY="$build/lib/libqztalvex.so.1" PYTHONPATH=python /usr/bin/python3 bench/python_memory.py
echo
echo "window (Qt, offscreen):"
"$build/bin/window_probe"

# The 64-bit Windows build the tests use, with the probe beside the program.
windows=$build/windows/x86_64
cmake -DSOURCE="$PWD" -DBINARY="$windows" -DGENERATOR=Ninja \
    -DTOOLCHAIN="$PWD/cmake/toolchain-x86_64-w64-mingw32.cmake" -DPROGRAMS=ON \
    -P library/platform/win/tests/cross_build.cmake >/dev/null
wine=library/platform/win/tests/wine.sh
state=$build/windows/bench-wine
bash "$wine" start "$state" >/dev/null
trap 'bash "$wine" stop "$state"' EXIT
echo
echo "window (Win32, wine64 on Xvfb):"
bash "$wine" run "$state" "$windows/bin/window_probe_win.exe"
