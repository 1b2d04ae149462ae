#!/usr/bin/env bash
# Builds the Debian packages into DIR (default build/packages): libqztalvex1,
# libqztalvex-dev and talvexview, and the debug symbols of the first and the
# last as libqztalvex1-dbgsym and talvexview-dbgsym.
# Usage: bash scripts/package.sh [DIR]
set -euo pipefail
# DIR and QZ_PACKAGE_BUILD_DIR are taken from where the command was started.
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$source_dir/build/packages}
build=${QZ_PACKAGE_BUILD_DIR:-$source_dir/build/package-build}
mkdir -p "$out" "$build"
out=$(cd "$out" && pwd)
build=$(cd "$build" && pwd)
cd "$source_dir"
source scripts/deps.sh
qz_need "${QZ_BUILD_PACKAGES[@]}" "${QZ_PACKAGE_PACKAGES[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The release build with Debian's compiler and linker flags (hardening,
# reproducible paths), installed under /usr with multiarch library paths.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_RPATH=ON >/dev/null
cmake --build "$build" --target qztalvex talvexview

# dpkg's tools work in a source tree: the packaging files as debian/.
cp -r packaging/debian "$work/debian"
cd "$work"
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
multiarch=$(dpkg-architecture -q DEB_HOST_MULTIARCH)

declare -A component=([libqztalvex1]=library [libqztalvex-dev]=development [talvexview]=window)
packages=(libqztalvex1 libqztalvex-dev talvexview)

for pkg in "${packages[@]}"; do
    root=debian/$pkg
    DESTDIR="$work/$root" cmake --install "$build" --component "${component[$pkg]}" >/dev/null
    doc=$root/usr/share/doc/$pkg
    install -d "$doc"
    install -m 644 debian/copyright "$doc/copyright"
    gzip -9n <debian/changelog >"$doc/changelog.Debian.gz"
    chmod 644 "$doc/changelog.Debian.gz"
    install -D -m 644 debian/lintian-overrides "$root/usr/share/lintian/overrides/$pkg"
done

# Manual pages compressed; a page that only leads to another becomes a link.
find debian -path '*/usr/share/man/*' -type f -name '*.[0-9]' | while read -r page; do
    target=$(sed -n '1s/^\.so man[0-9]\///p' "$page")
    if [ -n "$target" ] && [ "$(wc -l <"$page")" -eq 1 ]; then
        rm "$page"
        ln -s "$target.gz" "$page.gz"
    else
        gzip -9n "$page"
        chmod 644 "$page.gz"
    fi
done

# Debug symbols split off into -dbgsym packages, found by build id; the
# binaries themselves are stripped as Debian strips them.
split_debug() {
    local pkg=$1 file=$2 id dir
    id=$(readelf -n "$file" | awk '/Build ID:/ {print $3}')
    [ -n "$id" ] || { echo "no build id in $file" >&2; exit 1; }
    dir=debian/$pkg-dbgsym/usr/lib/debug/.build-id/${id:0:2}
    install -d "$dir"
    objcopy --only-keep-debug --compress-debug-sections "$file" "$dir/${id:2}.debug"
    chmod 644 "$dir/${id:2}.debug"
    echo "$id" >>"debian/$pkg-dbgsym.build-ids"
}
split_debug libqztalvex1 "debian/libqztalvex1/usr/lib/$multiarch/libqztalvex.so.1.0.0"
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
    "debian/libqztalvex1/usr/lib/$multiarch/libqztalvex.so.1.0.0"
chmod 644 "debian/libqztalvex1/usr/lib/$multiarch/libqztalvex.so.1.0.0"
split_debug libqztalvex1 "debian/libqztalvex1/usr/lib/$multiarch/qztalvex/qztalvex-x11"
strip --remove-section=.comment --remove-section=.note \
    "debian/libqztalvex1/usr/lib/$multiarch/qztalvex/qztalvex-x11"
split_debug talvexview debian/talvexview/usr/bin/talvexview
strip --remove-section=.comment --remove-section=.note debian/talvexview/usr/bin/talvexview

# The library's control files: its triggers, shlibs, and the symbols file,
# made from the names the library exports and checked against the library.
control=debian/libqztalvex1/DEBIAN
install -d "$control"
install -m 644 debian/libqztalvex1.triggers "$control/triggers"
printf 'libqztalvex 1 libqztalvex1 (>= %s)\n' "$upstream" >"$control/shlibs"
{
    printf 'libqztalvex.so.1 libqztalvex1 #MINVER#\n'
    printf '* Build-Depends-Package: libqztalvex-dev\n'
    sed -n 's/^ *\(qz[A-Za-z]*\);.*/ \1@Base '"$upstream"'/p' "$source_dir/library/exports.map" | sort
} >debian/libqztalvex1.symbols
dpkg-gensymbols -plibqztalvex1 -Pdebian/libqztalvex1 -c4 -O"$control/symbols" >/dev/null
chmod 644 "$control/shlibs" "$control/symbols"

# Control files with the dependencies read from the binaries.
for pkg in "${packages[@]}"; do
    root=debian/$pkg
    install -d "$root/DEBIAN"
    rm -f debian/substvars
    elves=$(find "$root" -type f \( -name '*.so*' -o -perm -u+x \) -not -path '*/DEBIAN/*' |
        while read -r f; do file -b "$f" | grep -q '^ELF' && echo "$f"; done)
    if [ -n "$elves" ]; then
        # shellcheck disable=SC2086  # one argument per file
        dpkg-shlibdeps -T"debian/substvars" -e $elves
    fi
    dpkg-gencontrol -p"$pkg" -P"$root" -T"debian/substvars"
    (cd "$root" && find . -type f -not -path './DEBIAN/*' -printf '%P\0' | sort -z |
        xargs -0r md5sum >DEBIAN/md5sums)
    chmod 644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"
done

# The -dbgsym packages, as debhelper makes them.
for pkg in libqztalvex1 talvexview; do
    root=debian/$pkg-dbgsym
    install -d "$root/DEBIAN" "$root/usr/share/doc"
    ln -s "$pkg" "$root/usr/share/doc/$pkg-dbgsym"
    multi=""
    [ "$pkg" = libqztalvex1 ] && multi="Multi-Arch: same"
    size=$(du -k -s --apparent-size "$root/usr" | cut -f1)
    {
        printf 'Package: %s-dbgsym\nSource: qztalvex\nVersion: %s\nAuto-Built-Package: debug-symbols\n' \
            "$pkg" "$version"
        printf 'Architecture: %s\nMaintainer: %s\nInstalled-Size: %s\n' "$arch" \
            "$(sed -n 's/^Maintainer: //p' debian/control)" "$size"
        printf 'Depends: %s (= %s)\nSection: debug\nPriority: optional\n' "$pkg" "$version"
        [ -n "$multi" ] && printf '%s\n' "$multi"
        printf 'Description: debug symbols for %s\nBuild-Ids: %s\n' "$pkg" \
            "$(tr '\n' ' ' <"debian/$pkg-dbgsym.build-ids" | sed 's/ $//')"
    } >"$root/DEBIAN/control"
    (cd "$root" && find . -type f -not -path './DEBIAN/*' -printf '%P\0' | sort -z |
        xargs -0r md5sum >DEBIAN/md5sums)
    chmod 644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"
    packages+=("$pkg-dbgsym")
done

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -S Timestamp)}
rm -f "$out"/*.deb
for pkg in "${packages[@]}"; do
    find "debian/$pkg" -type d -exec chmod 755 {} +
    dpkg-deb --root-owner-group -Zxz --build "debian/$pkg" "$out/${pkg}_${version}_${arch}.deb" >/dev/null
done
ls -1 "$out"/*.deb
