#!/usr/bin/env bash
# Builds the source and binary packages twice at once with scripts/package.sh,
# the second from a copy of the tree in another directory, with other file
# times, read-only, as an unprivileged user (nobody, when run as root) and
# without the build's tests (nocheck): the two sets of .debs must be byte for
# byte the same. Then checks them as a Debian packager would: what each holds
# and where, stripped binaries with their debug symbols apart, the library's
# control files, the manual pages, the desktop files, and lintian's verdict on
# the .changes and the .dsc (any error or warning fails). The first build's
# packages are kept in KEEP_DIR when every check holds (emptied first), for
# the tests that install them.
# Usage: package_test.sh SOURCE_DIR [KEEP_DIR]
set -euo pipefail
source_dir=$1
keep=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -z "$keep" ] || { rm -rf "$keep" && mkdir -p "$keep"; }

# The two builds run at once; what they need is installed first, so that
# neither asks apt while the other does.
source "$source_dir/scripts/deps.sh"
qz_need "${QZ_BUILD_PACKAGES[@]}" "${QZ_PACKAGE_PACKAGES[@]}"
bash "$source_dir/scripts/package.sh" "$work/debs" >"$work/log" 2>&1 &
first=$!

# The second build: its own copy of the tree, every file a day younger.
copy=$work/elsewhere/tree
mkdir -p "$copy" "$work/second"
tar -C "$source_dir" --exclude-vcs --exclude='./build*' --exclude='./out' -cf - . | tar -C "$copy" -xf -
find "$copy" -exec touch -h -d '+1 day' {} +
chmod -R a-w,a+rX "$copy"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chown nobody "$work/second"
fi
"${as_user[@]}" env HOME="$work/second" TMPDIR="$work/second" DEB_BUILD_OPTIONS=nocheck \
    bash "$copy/scripts/package.sh" "$work/second/debs" >"$work/log2" 2>&1 &
second=$!
first_status=0 second_status=0
wait "$first" || first_status=$?
wait "$second" || second_status=$?
[ "$first_status" -eq 0 ] || { cat "$work/log" >&2; fail "scripts/package.sh failed"; }
[ "$second_status" -eq 0 ] ||
    { cat "$work/log2" >&2; fail "scripts/package.sh from a read-only tree as $(id -un) failed"; }
for deb in "$work"/debs/*.deb; do
    cmp -s "$deb" "$work/second/debs/${deb##*/}" ||
        fail "${deb##*/} differs between two builds of the same tree"
done
packages=$(cd "$work/debs" && ls *.deb | sed 's/_.*//' | LC_ALL=C sort | tr '\n' ' ')
[ "$packages" = "libqztalvex-dev libqztalvex1 libqztalvex1-dbgsym python3-qztalvex qztalvex-x11 qztalvex-x11-dbgsym talvexview talvexview-dbgsym " ] ||
    fail "packages built: $packages"
chmod -R u+w "$copy"
echo "two builds in two directories: the same packages, byte for byte: $packages"

multiarch=$(dpkg-architecture -q DEB_HOST_MULTIARCH)
deb() { ls "$work"/debs/"$1"_*.deb 2>/dev/null || fail "no package $1"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }

lib=libqztalvex1 dev=libqztalvex-dev win=talvexview x11=qztalvex-x11
for pkg in $lib $dev $win $x11 $lib-dbgsym $win-dbgsym $x11-dbgsym; do
    dpkg-deb -x "$(deb "$pkg")" "$work/$pkg"
    dpkg-deb -e "$(deb "$pkg")" "$work/$pkg.control"
done
for pkg in $lib $dev $win $x11; do
    doc=$work/$pkg/usr/share/doc/$pkg
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$doc/copyright" || fail "$pkg: no machine-readable copyright"
    grep -q '^License: Expat' "$doc/copyright" || fail "$pkg: copyright names no licence"
    zcat "$doc/changelog.gz" | head -n1 | grep -q "^qztalvex ($(field $pkg Version))" ||
        fail "$pkg: changelog does not start with its version"
    [ -n "$(field $pkg Homepage)" ] || fail "$pkg: no Homepage"
    for script in preinst postinst prerm postrm; do
        [ ! -e "$work/$pkg.control/$script" ] || fail "$pkg: maintainer script $script"
    done
done

# The library: multiarch, stripped, symbols apart, shlibs, symbols, trigger.
so=$work/$lib/usr/lib/$multiarch/libqztalvex.so.1.1.0
[ -f "$so" ] && [ -L "$work/$lib/usr/lib/$multiarch/libqztalvex.so.1" ] ||
    fail "library not in /usr/lib/$multiarch"
for pkg in $lib $dev $x11; do
    [ "$(field $pkg Multi-Arch)" = same ] || fail "$pkg is not Multi-Arch: same"
done
# The X11 helper in the library's private directory, in a package of its
# own that the library recommends: the library depends on nothing of X.
helper=$work/$x11/usr/lib/$multiarch/qztalvex/qztalvex-x11
[ -x "$helper" ] || fail "no X11 helper in /usr/lib/$multiarch/qztalvex of $x11"
[ ! -e "$work/$lib/usr/lib/$multiarch/qztalvex" ] || fail "$lib still holds the helper's directory"
for needed in libxcb1 libxcb-res0 libxcb-xfixes0; do
    field $x11 Depends | grep -qw "$needed" || fail "$x11 does not depend on $needed"
done
field $x11 Depends | grep -Eq "(^|, )$lib \\(= $(field $lib Version)\\)" ||
    fail "$x11 does not depend on its own version of $lib: $(field $x11 Depends)"
! field $lib Depends | grep -Eq 'libx|libbsd' || fail "$lib depends on X: $(field $lib Depends)"
[ "$(field $lib Recommends)" = "$x11 (= $(field $x11 Version))" ] ||
    fail "$lib does not recommend $x11: $(field $lib Recommends)"
grep -qx 'activate-noawait ldconfig' "$work/$lib.control/triggers" || fail "no ldconfig trigger"
grep -qx 'libqztalvex 1 libqztalvex1 (>= [0-9.]*)' "$work/$lib.control/shlibs" || fail "no shlibs"
exported=$(sed -n 's/^ *\(qz[A-Za-z]*\);.*/\1/p' "$source_dir/library/exports.map" | sort)
[ "$(sed -n 's/^ \(qz[A-Za-z]*\)@Base .*/\1/p' "$work/$lib.control/symbols" | sort)" = "$exported" ] ||
    fail "symbols file does not list the exported names"
# Each name with the version that first had it, as debian/ records it, not
# the version being built.
[ "$(grep '@Base' "$work/$lib.control/symbols")" = "$(grep '@Base' "$source_dir/debian/libqztalvex1.symbols")" ] ||
    fail "symbols file differs from debian/libqztalvex1.symbols"

# Stripped binaries; their debug information in -dbgsym under the build id.
for pair in "$lib:$so" "$x11:$helper" "$win:$work/$win/usr/bin/talvexview"; do
    pkg=${pair%%:*} file=${pair#*:}
    ! grep -Eq '\.(symtab|debug_info)' <<<"$(readelf -S "$file")" || fail "$file is not stripped"
    id=$(readelf -n "$file" | awk '/Build ID:/ {print $3}')
    debug=$work/$pkg-dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    grep -q '\.debug_info' <<<"$(readelf -S "$debug" 2>/dev/null)" || fail "$pkg-dbgsym has no debug information for $id"
done
! grep -Eq 'RPATH|RUNPATH' <<<"$(readelf -d "$work/$win/usr/bin/talvexview")" || fail "talvexview has a search path"

# The development files: pkg-config with plain absolute directories.
pc=$work/$dev/usr/lib/$multiarch/pkgconfig/qztalvex.pc
[ -f "$pc" ] || fail "no pkg-config file in the multiarch directory"
! grep -q '\.\.' "$pc" || fail "pkg-config file climbs directories: $(cat "$pc")"
[ "$(PKG_CONFIG_PATH=${pc%/*} pkg-config --variable=libdir qztalvex)" = "/usr/lib/$multiarch" ] ||
    fail "pkg-config libdir: $(cat "$pc")"
[ "$(PKG_CONFIG_PATH=${pc%/*} pkg-config --variable=includedir qztalvex)" = /usr/include ] ||
    fail "pkg-config includedir: $(cat "$pc")"
[ -f "$work/$dev/usr/include/qztalvex.h" ] || fail "no header"

# Manual pages: compressed, one name per function, rendered without warnings.
man=$work/$dev/usr/share/man/man3
for name in $exported; do
    [ "$(readlink "$man/$name.3.gz")" = qztalvex.3.gz ] || fail "no manual page for $name"
    grep -q "^\.BI* \"*int32_t $name(" <(zcat "$man/qztalvex.3.gz") || fail "$name not in the synopsis"
done
for page in "$man/qztalvex.3.gz" "$work/$win/usr/share/man/man1/talvexview.1.gz"; do
    gzip -t "$page" || fail "$page is not gzip"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done
grep -q 2147483647 <<<"$(MANWIDTH=80 man -l "$man/qztalvex.3.gz" 2>/dev/null)" || fail "no saturation in qztalvex(3)"

# The window's desktop files.
share=$work/$win/usr/share
desktop=$(ls "$share"/applications/*.desktop)
metainfo=$(ls "$share"/metainfo/*.metainfo.xml)
[ "$(basename "$desktop" .desktop)" = "$(basename "$metainfo" .metainfo.xml)" ] ||
    fail "desktop file and metainfo differ in name"
grep -q '^Keywords=.' "$desktop" || fail "desktop file has no Keywords"
for size in 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x$size/apps/talvexview.png
    file -b "$icon" | grep -q "$size x $size" || fail "no $size px icon"
done
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 ||
        fail "appstreamcli: $(cat "$work/appstream")"
fi
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
fi

# The Python package: architecture-independent, in Debian's place for python3
# modules, over the library by its soname; the module runs from the tree the
# package unpacks to against the built library.
py=python3-qztalvex
dpkg-deb -x "$(deb $py)" "$work/$py"
[ "$(field $py Architecture)" = all ] || fail "$py is not Architecture: all"
field $py Depends | grep -Eq 'libqztalvex1 \(>= [0-9.]+\)' || fail "$py does not depend on libqztalvex1"
field $py Depends | grep -q 'python3' || fail "$py does not depend on python3"
package=$work/$py/usr/lib/python3/dist-packages
for file in __init__.py __main__.py _binding.py py.typed; do
    [ -f "$package/qztalvex/$file" ] || fail "$py has no qztalvex/$file"
done
page=$work/$py/usr/share/man/man7/qztalvex.7.gz
gzip -t "$page" || fail "$py has no manual page qztalvex(7)"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "$page: $warnings"
PYTHONPATH=$package QZTALVEX_LIBRARY=$so python3 -c \
    'import qztalvex; assert qztalvex.memory().total_physical > 0' || fail "$py does not run"

# lintian's verdict on the source package and every binary one.
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --display-info "$work"/debs/*.changes "$work"/debs/*.dsc \
        >"$work/lintian" 2>&1 || { cat "$work/lintian" >&2; fail "lintian"; }
    if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian has errors or warnings"; fi
    echo "lintian: $(grep -c '^[A-Z]: ' "$work/lintian" || true) notes, no error or warning"
else
    echo "lintian is not installed: packages not checked by it"
fi
echo "Debian packages: $(cd "$work/debs" && echo *.deb)"
[ -z "$keep" ] || cp "$work"/debs/* "$keep"/
