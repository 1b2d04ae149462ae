#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds the example consumer
# against it through its CMake package and through pkg-config, and runs both.
# (The Debian packages have a test of their own, package_test.sh.)
set -euo pipefail
build=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cd "$work/prefix"
libdir=$(dirname "$(find . -name 'libqztalvex.so.1' | head -n1)")
[ -n "$libdir" ] || fail "no libqztalvex.so.1 installed"
for f in include/qztalvex.h "$libdir/libqztalvex.so" "$libdir/libqztalvex.so.1" \
         "$libdir/pkgconfig/qztalvex.pc" "$libdir/cmake/qztalvex/qztalvexConfig.cmake" \
         "$libdir/cmake/qztalvex/qztalvexConfigVersion.cmake" share/man/man3/qztalvex.3 \
         share/man/man3/qzGetMemorySize.3; do
    [ -e "$f" ] || fail "not installed: $f"
done
# The X11 helper in the library's private directory, where the library looks.
[ -x "$libdir/qztalvex/qztalvex-x11" ] || fail "not installed: $libdir/qztalvex/qztalvex-x11"
[ -L "$libdir/libqztalvex.so" ] && [ -L "$libdir/libqztalvex.so.1" ] || fail "soname links missing"
if [ -d "$(dirname "$examples")/window" ]; then
    for f in bin/talvexview share/applications/io.github.qztalvex.talvexview.desktop \
             share/metainfo/io.github.qztalvex.talvexview.metainfo.xml share/man/man1/talvexview.1 \
             share/icons/hicolor/256x256/apps/talvexview.png; do
        [ -e "$f" ] || fail "not installed: $f"
    done
    [ -n "$(find share/icons -name 'talvexview.*')" ] || fail "no icon installed"
fi

check_output() {
    local out=$1
    [ "$(grep -c '^' <<<"$out")" -ge 7 ] || fail "short output: $out"
    grep -Eq '^total physical +[1-9][0-9]*$' <<<"$out" || fail "no physical memory in: $out"
}

cmake -S "$examples" -B "$work/by-package" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/by-package" >/dev/null
check_output "$(LD_LIBRARY_PATH="$work/prefix/$libdir" "$work/by-package/figures")"

# The pkg-config file names the prefix installed to, in plain absolute paths.
flags=$(PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig" pkg-config --cflags --libs qztalvex)
[ "$(echo $flags)" = "-I$work/prefix/include -L$work/prefix/${libdir#./} -lqztalvex" ] ||
    fail "pkg-config gives: $flags"
# The manual page of each function leads to the library's page.
[ "$(MANPATH=$work/prefix/share/man man -w 3 qzGetMemorySize)" = "$work/prefix/share/man/man3/qztalvex.3" ] ||
    fail "man 3 qzGetMemorySize does not find qztalvex(3)"

PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig" \
    cmake -S "$examples" -B "$work/by-pkg-config" -DUSE_PKG_CONFIG=ON >/dev/null
cmake --build "$work/by-pkg-config" >/dev/null
check_output "$(LD_LIBRARY_PATH="$work/prefix/$libdir" "$work/by-pkg-config/figures")"

echo "install and consumers: ok"
