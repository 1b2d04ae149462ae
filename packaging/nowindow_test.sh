#!/usr/bin/env bash
# The Debian build without the window (scripts/package.sh --no-window, the
# build profile pkg.qztalvex.nowindow): it makes the library, its
# development files, the X11 helper and the Python package and nothing else,
# asks for neither Qt nor the window's other build dependencies (the
# .buildinfo lists what the build had installed for it), and lintian finds
# no error or warning. Its packages are kept in KEEP_DIR (emptied first)
# for the tests that install them.
# Usage: nowindow_test.sh SOURCE_DIR KEEP_DIR
set -euo pipefail
source_dir=$1
keep=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$keep" && mkdir -p "$keep"

# The buildd tests ran in the full build (debian_packages).
DEB_BUILD_OPTIONS=nocheck bash "$source_dir/scripts/package.sh" --no-window "$work/debs" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "scripts/package.sh --no-window failed"; }
packages=$(cd "$work/debs" && ls *.deb | sed 's/_.*//' | LC_ALL=C sort | tr '\n' ' ')
[ "$packages" = "libqztalvex-dev libqztalvex1 libqztalvex1-dbgsym python3-qztalvex qztalvex-x11 qztalvex-x11-dbgsym " ] ||
    fail "packages built without the window: $packages"

# What the build had installed for it: the library's needs, not the window's.
buildinfo=$(ls "$work"/debs/*.buildinfo)
grep -q 'DEB_BUILD_PROFILES="pkg.qztalvex.nowindow"' "$buildinfo" ||
    fail "the .buildinfo names no build profile"
installed=$(sed -n '/^Installed-Build-Depends:/,/^[A-Z]/p' "$buildinfo")
grep -q ' libxcb1-dev ' <<<"$installed" || fail "the .buildinfo lists no build dependencies"
for window in qt6-base-dev libgl-dev libx11-dev; do
    ! grep -q " $window " <<<"$installed" || fail "the build without the window needed $window"
done

if command -v lintian >/dev/null; then
    # The source package is the whole build's, which package_test.sh checks.
    lintian --fail-on error,warning --display-info "$work"/debs/*.deb \
        >"$work/lintian" 2>&1 || { cat "$work/lintian" >&2; fail "lintian"; }
    if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian has errors or warnings"; fi
    echo "lintian: $(grep -c '^[A-Z]: ' "$work/lintian" || true) notes, no error or warning"
else
    echo "lintian is not installed: packages not checked by it"
fi
cp "$work"/debs/*.deb "$keep"/
echo "without the window: $packages"
