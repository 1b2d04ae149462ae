#!/usr/bin/env bash
# The Python module the ways a user gets it, each in a throwaway overlay of
# a minimal Debian 12 root (scripts/debian_root.sh, cached; the root as a
# slim container image has it, with python3-venv), in a mount namespace of
# its own:
#   1. apt-get install --no-install-recommends of libqztalvex1 and
#      python3-qztalvex from the packages the test command built: no X
#      library comes along; then pip install ./python in a venv, over that
#      library by its soname (and pip install -e in another).
#   2. No project package at all: pip install of the wheel in a venv.
# In each, memory() inside a 256 MiB memory cgroup (made here; the process
# moves into it before it enters the root) is the limit. The packages built
# with and without the window are the same packages, byte for byte.
# Usage: debian_root_test.sh SOURCE_DIR FULL_DEBS NOWINDOW_DEBS WHEEL_DIR
#        debian_root_test.sh --make-root SOURCE_DIR   (only makes the root,
#        so that the test command can make it beside the package builds)
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
limit=$((256 << 20))
[ "$(id -u)" -eq 0 ] || skip "making a root, mounts and cgroups needs root"

make_root() {
    bash "$1/scripts/debian_root.sh" qz-python python3-venv python3-wheel-whl
}
if [ "$1" = --make-root ]; then
    start=$SECONDS
    make_root "$2" >/dev/null || fail "scripts/debian_root.sh could not make the root"
    echo "root qz-python ready in $((SECONDS - start)) s"
    exit 0
fi
source_dir=$1
full=$2
nowindow=$3
wheels=$4
shopt -s nullglob
wheel=("$wheels"/qztalvex-*.whl)
[ ${#wheel[@]} -eq 1 ] || fail "not one wheel in $wheels"
for pkg in libqztalvex1 libqztalvex-dev qztalvex-x11 python3-qztalvex; do
    a=("$full/${pkg}_"*.deb) b=("$nowindow/${pkg}_"*.deb)
    [ ${#a[@]} -eq 1 ] && [ ${#b[@]} -eq 1 ] || fail "no $pkg among the packages built"
    cmp -s "${a[0]}" "${b[0]}" || fail "$pkg differs between the builds with and without the window"
done
echo "the builds with and without the window give the same library, helper and Python packages"

start=$SECONDS
root=$(make_root "$source_dir") ||
    fail "scripts/debian_root.sh could not make the root"
echo "root $root ready in $((SECONDS - start)) s"

# The memory cgroup: under this process's own (v1), or beside it (v2, where
# the controller is handed down only below a cgroup with no processes).
name=qz-root-$$
cgroup=
limited_cgroup() {  # DIRECTORY LIMIT_FILE: made, and limited, or removed again
    mkdir "$1" 2>/dev/null || return 1
    [ -f "$1/$2" ] && echo "$limit" >"$1/$2" && return 0
    rmdir "$1"
    return 1
}
v1=$(sed -n 's/^[0-9]*:\([^:]*,\)\?memory\(,[^:]*\)\?:\(.*\)$/\3/p' /proc/self/cgroup)
v2=$(sed -n 's/^0::\(.*\)$/\1/p' /proc/self/cgroup)
if [ -n "$v1" ] && [ -d "/sys/fs/cgroup/memory$v1" ]; then
    limited_cgroup "/sys/fs/cgroup/memory${v1%/}/$name" memory.limit_in_bytes &&
        cgroup=/sys/fs/cgroup/memory${v1%/}/$name
elif [ -n "$v2" ] && [ -f /sys/fs/cgroup/cgroup.controllers ]; then
    own=/sys/fs/cgroup${v2%/}
    for place in "$own" "$(dirname "$own")"; do
        case $place in /sys/fs/cgroup*) ;; *) continue ;; esac
        limited_cgroup "$place/$name" memory.max && cgroup=$place/$name && break
    done
fi
work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
    # A cgroup whose last process just left may be busy for a moment.
    for _ in $(seq 100); do
        [ -n "$cgroup" ] && [ -d "$cgroup" ] || break
        rmdir "$cgroup" 2>/dev/null || sleep 0.05
    done
    rm -rf "$work"
}
trap cleanup EXIT
[ -n "$cgroup" ] || skip "no memory cgroup with a limit can be made here"

# A local repository of the packages built, as a user's apt would see it.
mkdir -p "$work/repo" "$work/wheels" "$work/tree" "$work/overlay"
cp "$full"/*.deb "$work/repo"/
(cd "$work/repo" && dpkg-scanpackages . >Packages 2>/dev/null) || fail "dpkg-scanpackages failed"
echo "deb [trusted=yes] file:/work/repo ./" >"$work/repo.list"
cp "${wheel[0]}" "$work/wheels"/
tar -C "$source_dir" -cf - python/pyproject.toml python/qztalvex | tar -C "$work/tree" -xf -
cat >"$work/probe.py" <<'PROBE'
import qztalvex
total = qztalvex.memory().total_physical
print(total, *{line.split()[-1] for line in open("/proc/self/maps") if "libqztalvex" in line})
PROBE

# Runs the shell commands of SCRIPT in a fresh overlay of the root, in a
# mount namespace of its own (gone, with every mount, when it ends). There,
# "inside COMMAND..." runs COMMAND in the root and "limited COMMAND..." runs
# it in the root inside the cgroup; /work in the root is $work here.
in_root() {
    unshare --mount --propagation private bash -euo pipefail -c '
root=$1 work=$2 cgroup=$3 script=$4
mount -t tmpfs qz-overlay "$work/overlay"
mkdir "$work/overlay/upper" "$work/overlay/scratch" "$work/overlay/merged"
new=$work/overlay/merged
mount -t overlay overlay \
    -o "lowerdir=$root,upperdir=$work/overlay/upper,workdir=$work/overlay/scratch" "$new"
mount -t proc proc "$new/proc"
mount --rbind /sys "$new/sys"
mount --rbind /dev "$new/dev"
mkdir -p "$new/work"
mount --bind "$work" "$new/work"
inside() {
    chroot "$new" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"
}
limited() { (echo $BASHPID >"$cgroup/cgroup.procs" && inside "$@"); }
eval "$script"' in_root "$root" "$work" "$cgroup" "$1"
}

check_limit() {
    local what=$1 out=$2 expected_library=$3
    local total loaded
    read -r total loaded <<<"$out"
    [ "$total" = "$limit" ] || fail "$what: total physical memory $total, not the limit $limit: $out"
    # shellcheck disable=SC2053 # a pattern
    [[ "$loaded" == $expected_library ]] || fail "$what: loaded $loaded, not $expected_library: $out"
    echo "$what: memory() inside the 256 MiB cgroup is $total, from $loaded"
}

# 1. The Debian packages, then pip from the tree over them.
start=$SECONDS
in_root '
apt=(-o Dir::Etc::SourceList=/work/repo.list -o Dir::Etc::SourceParts=- -o APT::Sandbox::User=root)
inside dpkg-query -W -f="\${Package}\n" | sort >"$work/before"
{ inside apt-get "${apt[@]}" update && inside apt-get "${apt[@]}" install -y \
    --no-install-recommends python3-qztalvex; } >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; exit 1; }
inside dpkg-query -W -f="\${Package}\n" | sort >"$work/after"
limited python3 /work/probe.py >"$work/system.out"
inside python3 -m venv /tmp/venv
inside /tmp/venv/bin/pip install -q --no-index --find-links /usr/share/python-wheels \
    /work/tree/python >"$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; exit 1; }
limited /tmp/venv/bin/python /work/probe.py >"$work/tree.out"
inside python3 -m venv /tmp/editable
inside /tmp/editable/bin/pip install -q --no-index --find-links /usr/share/python-wheels \
    -e /work/tree/python >"$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; exit 1; }
inside /tmp/editable/bin/python -c "import qztalvex; print(qztalvex.__file__)" >"$work/editable.out"
' || fail "installing the packages, and pip from the tree, in the root failed"
echo "packages and pip from the tree in the root: $((SECONDS - start)) s"
came=$(comm -13 "$work/before" "$work/after" | tr '\n' ' ')
echo "apt-get install --no-install-recommends python3-qztalvex added: $came"
[ "$came" = "libqztalvex1 python3-qztalvex " ] || fail "installed besides the two: $came"
for x in qztalvex-x11 libxcb1 libxau6 libxdmcp6 libbsd0 libx11-6; do
    ! grep -qx "$x" "$work/after" || fail "$x is in the root"
done
check_limit "python3-qztalvex" "$(cat "$work/system.out")" "/usr/lib/*/libqztalvex.so.1*"
check_limit "pip install ./python in a venv" "$(cat "$work/tree.out")" "/usr/lib/*/libqztalvex.so.1*"
[ "$(cat "$work/editable.out")" = /work/tree/python/qztalvex/__init__.py ] ||
    fail "pip install -e ./python imports $(cat "$work/editable.out")"
echo "pip install -e ./python: the module from the tree"

# 2. No project package: the wheel in a venv.
start=$SECONDS
in_root '
! inside dpkg-query -W libqztalvex1 >/dev/null 2>&1 || { echo "libqztalvex1 is installed" >&2; exit 1; }
inside python3 -m venv /tmp/venv
whl=("$work"/wheels/*.whl)
inside /tmp/venv/bin/pip install -q --no-index "/work/wheels/${whl[0]##*/}" >"$work/pip.log" 2>&1 ||
    { cat "$work/pip.log" >&2; exit 1; }
limited /tmp/venv/bin/python /work/probe.py >"$work/wheel.out"
' || fail "the wheel in a venv in the root failed"
echo "the wheel in a venv in the root: $((SECONDS - start)) s"
check_limit "the wheel in a venv" "$(cat "$work/wheel.out")" \
    "/tmp/venv/lib/python3*/site-packages/qztalvex/_native/libqztalvex.so.1"
