#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qz_need "${QZ_BUILD_PACKAGES[@]}" googletest libgtest-dev libbenchmark-dev libuv1-dev binutils dpkg-dev \
    mingw-w64 wine64 xvfb "${QZ_XVFB_PACKAGES[@]}" libx11-dev libxcb1 libxcb-res0 libxcb-xfixes0 libxau6 \
    "${QZ_PACKAGE_PACKAGES[@]}" lintian appstream desktop-file-utils man-db groff python3 \
    python3-pyatspi at-spi2-core dbus-daemon dbus-session-bus-common fonts-wine llvm lld clang \
    python3-pytest python3-psutil mypy weston xwayland
qz_need_wine32

build=${QZ_BUILD_DIR:-build}
# Warnings are errors in every build this command makes, and in no other.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DQZ_WERROR=ON >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2

# A Release tree with CMake's default generator, as a user or a packager
# builds it: the optimiser's own warnings show only here.
release="$build-release"
cmake -S . -B "$release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DQZ_WERROR=ON >/dev/null
cmake --build "$release" -j2

# The same suite under sanitizers, and the parsers under a fuzzer.
QZ_BUILD_DIR="$build" bash scripts/test-sanitizers.sh
