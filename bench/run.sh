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
cmake --build "$build" --target qztalvex qztalvex-x11 qztalvex_bench window_probe
# The priority and cursor rows talk to an X server: a private Xvfb where
# none is given.
if [ -n "${DISPLAY:-}" ]; then
    "$build/bin/qztalvex_bench" "$@"
else
    : >"$build/bench-xvfb.display"
    Xvfb -displayfd 1 -nolisten tcp -screen 0 640x480x24 >"$build/bench-xvfb.display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$build/bench-xvfb.display" ] && break; sleep 0.1; done
    DISPLAY=":$(head -n1 "$build/bench-xvfb.display")" "$build/bin/qztalvex_bench" "$@" || status=$?
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    [ "${status:-0}" -eq 0 ] || exit "$status"
fi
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
