#!/usr/bin/env bash
# Runs the source package's autopkgtests (debian/tests/control) against
# packages already built, in a throwaway Debian 12 root: an overlay (or, where
# the kernel offers none, a copy) over a root that scripts/debian_root.sh
# makes once and keeps, with the tests' dependencies and the packages'
# already in it, so a run downloads nothing. Never on this machine itself.
# Exits 77 (skipped) where it cannot run: not root, or no autopkgtest.
# Usage: autopkgtest_test.sh SOURCE_DIR PACKAGE_DIR
#        autopkgtest_test.sh --make-root SOURCE_DIR   (only makes the root)
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
make_only=no
if [ "$1" = --make-root ]; then
    make_only=yes
    shift
fi
source_dir=$1
packages=${2:-}
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: a Debian root needs root to make and to enter"
    exit 77
fi
source "$source_dir/scripts/deps.sh"
qz_need autopkgtest mmdebstrap >/dev/null || { echo "SKIP: autopkgtest is not installed"; exit 77; }

# What the root holds before any test, so that a run downloads nothing:
# every test's dependencies but the source package's own, what its packages
# need at run time, dpkg-dev to unpack the source package and apt-utils to
# make the run's archive of the packages under test.
ours=$(sed -n 's/^Package: *//p' "$source_dir/debian/control")
root_packages=$({
    sed -n 's/^Depends://p' "$source_dir/debian/tests/control" | tr ',' '\n'
    printf '%s\n' apt-utils dpkg-dev libc6 libgcc-s1 libstdc++6 libxcb1 libxcb-res0 libxcb-xfixes0 \
        libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins
} | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$' | grep -vxF "$ours" | LC_ALL=C sort -u)
# shellcheck disable=SC2086
root=$(bash "$source_dir/scripts/debian_root.sh" autopkgtest $root_packages) ||
    fail "scripts/debian_root.sh could not make the root"
[ "$make_only" = no ] || { echo "Debian root for the autopkgtests: $root"; exit 0; }

dsc=$(ls "$packages"/*.dsc 2>/dev/null | head -n1)
[ -n "$dsc" ] || fail "no source package in $packages"
debs=("$packages"/*.deb)
[ -e "${debs[0]}" ] || fail "no .deb in $packages"

work=$(mktemp -d)
mounts=()
cleanup() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -R -l "${mounts[i]}" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
testbed=$work/root
mkdir -p "$testbed" "$work/upper" "$work/overlay-work"
if mount -t overlay overlay \
    -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/overlay-work" "$testbed" 2>/dev/null; then
    mounts+=("$testbed")
else
    cp -a "$root/." "$testbed/"
fi
# What the library and the X server need from the system: processes, the
# kernel's files with the cgroup hierarchies mounted below them (without
# them the library cannot tell the memory limit and says so), terminals and
# shared memory.
mount -t proc proc "$testbed/proc" && mounts+=("$testbed/proc")
mount --rbind /sys "$testbed/sys" && mount --make-rslave "$testbed/sys" && mounts+=("$testbed/sys")
mkdir -p "$testbed/dev/pts" "$testbed/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$testbed/dev/pts" && mounts+=("$testbed/dev/pts")
mount -t tmpfs tmpfs "$testbed/dev/shm" && mounts+=("$testbed/dev/shm")

autopkgtest --output-dir "$work/out" --no-built-binaries "$dsc" "${debs[@]}" \
    -- chroot "$testbed" >"$work/log" 2>&1
status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    # 2: some test was skipped; anything else but 0 is a failure.
    tail -n 80 "$work/log" >&2
    cat "$work/out/summary" >&2
    fail "autopkgtest exited with $status"
fi
cat "$work/out/summary"
grep -q ' PASS' "$work/out/summary" || fail "no autopkgtest passed"
