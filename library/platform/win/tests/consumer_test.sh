#!/usr/bin/env bash
# The Windows package as its users build against it, for one architecture:
# the consumer program built four ways from the unpacked ZIP (the README's
# gcc line with the mingw-w64 import library, pkg-config, a CMake project
# with find_package, and clang with lld against the Visual C++ qztalvex.lib),
# each run under wine beside the package's DLL.
#
#   consumer_test.sh ARCH PACKAGE-DIR WINE-SH WINE-STATE WORK-DIR SOURCE-DIR
set -euo pipefail
arch=$1 package=$2 wine_sh=$3 state=$4 work=$5 source=$6
triple=$arch-w64-mingw32
consumer=$source/library/platform/win/tests/consumer

rm -rf "$work"
mkdir -p "$work"
cp "$package/qztalvex.dll" "$work/"

echo "== gcc with the mingw-w64 import library"
"$triple-gcc" "$consumer/consumer.c" -I"$package/include" -L"$package/lib" -lqztalvex \
    -o "$work/consumer-gcc.exe"

echo "== pkg-config"
flags=$(PKG_CONFIG_LIBDIR="$package/lib/pkgconfig" pkg-config --cflags --libs qztalvex)
# shellcheck disable=SC2086  # the flags are words
"$triple-gcc" "$consumer/consumer.c" $flags -o "$work/consumer-pkgconfig.exe"

echo "== CMake, find_package(qztalvex CONFIG)"
cmake -S "$consumer" -B "$work/cmake" --toolchain "$source/cmake/toolchain-$arch-w64-mingw32.cmake" \
    -Dqztalvex_DIR="$package/lib/cmake/qztalvex" >"$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cp "$work/cmake/consumer.exe" "$work/consumer-cmake.exe"

programs=(gcc pkgconfig cmake)
if command -v clang >/dev/null && command -v ld.lld >/dev/null; then
    echo "== clang and lld with the Visual C++ import library"
    # The C runtime is mingw-w64's, from the directory its gcc names.
    runtime=$(dirname "$("$triple-gcc" -print-libgcc-file-name)")
    clang --target="$triple" -fuse-ld=lld "$consumer/consumer.c" -I"$package/include" \
        -L"$runtime" "$package/lib/qztalvex.lib" -o "$work/consumer-lib.exe"
    programs+=(lib)
else
    echo "(clang or lld missing: qztalvex.lib not linked; Debian packages clang and lld)"
fi

status=0
for program in "${programs[@]}"; do
    echo "== consumer-$program.exe under wine ($arch)"
    code=0
    bash "$wine_sh" run "$state" "$work/consumer-$program.exe" || code=$?
    [ $code -eq 77 ] && exit 77
    [ $code -eq 0 ] || { echo "consumer-$program.exe: exit status $code"; status=1; }
done
exit $status
