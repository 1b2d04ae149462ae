#!/usr/bin/env bash
# Builds the source package and the Debian packages (libqztalvex1,
# libqztalvex-dev, qztalvex-x11, python3-qztalvex, talvexview and the -dbgsym
# debug symbols of the programs and the library) with dpkg-buildpackage into
# DIR (default build/packages). The build runs in a copy of the tree in a
# scratch directory, so the tree itself may be read-only.
# --no-window builds with the profile pkg.qztalvex.nowindow: everything but
# talvexview, and neither Qt nor the window's other build dependencies.
# Usage: bash scripts/package.sh [--no-window] [DIR]
set -euo pipefail
profiles=()
needed=(QZ_BUILD_PACKAGES)
if [ "${1:-}" = --no-window ]; then
    profiles=(--build-profiles=pkg.qztalvex.nowindow)
    needed=(QZ_LIBRARY_BUILD_PACKAGES)
    shift
fi
# DIR is taken from where the command was started.
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$source_dir/build/packages}
source "$source_dir/scripts/deps.sh"
declare -n build_packages=${needed[0]}
qz_need "${build_packages[@]}" "${QZ_PACKAGE_PACKAGES[@]}"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
tree=$work/qztalvex-$version
mkdir "$tree"
# Build trees and version control stay behind; the copy is the user's own.
tar -C "$source_dir" --exclude-vcs --exclude='./build*' --exclude='./out' -cf - . |
    tar -C "$tree" --no-same-owner --no-same-permissions -xf -
chmod -R u+w "$tree"
(cd "$tree" && dpkg-buildpackage -us -uc -jauto --build=full "${profiles[@]}" >"$work/log" 2>&1) ||
    { tail -n 60 "$work/log" >&2; echo "dpkg-buildpackage failed" >&2; exit 1; }

rm -f "$out"/*.deb "$out"/*.dsc "$out"/*.tar.* "$out"/*.changes "$out"/*.buildinfo
find "$work" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.dsc' -o -name '*.tar.*' \
    -o -name '*.changes' -o -name '*.buildinfo' \) -exec mv -t "$out" {} +
ls -1 "$out"/*.deb
