#!/usr/bin/env bash
# The self-contained Python wheel, unpacked as pip unpacks it (every file
# checked against RECORD, modes kept) into a directory of its own: its tag is
# one this machine's Python accepts and names the glibc its files need; the
# package loads the library it carries, not the build's or the system's, from
# any directory; the library starts the helper the wheel carries (found on a
# private Xvfb while the pointer is hidden). Installing it into virtual
# environments is the Debian-root test's part.
# Usage: python_wheel_test.sh WHEEL_DIR FIGURES (the qzfigures tool)
set -euo pipefail
wheels=$1
figures=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
python=/usr/bin/python3
shopt -s nullglob
found=("$wheels"/qztalvex-*.whl)
[ ${#found[@]} -eq 1 ] || fail "not one wheel in $wheels: ${found[*]}"
wheel=${found[0]}
work=$(mktemp -d)
cleanup() {
    [ -z "${QZ_XVFB_SERVER:-}" ] || qz_xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
site=$work/site

"$python" - "$wheel" "$site" <<'EOF' || fail "the wheel's RECORD does not hold"
import base64, csv, hashlib, io, os, sys, zipfile
wheel, site = sys.argv[1:]
with zipfile.ZipFile(wheel) as archive:
    names = set(archive.namelist())
    record = [name for name in names if name.endswith(".dist-info/RECORD")]
    assert len(record) == 1, record
    rows = list(csv.reader(io.StringIO(archive.read(record[0]).decode())))
    listed = {row[0] for row in rows}
    assert listed == names, names ^ listed
    for name, digest, size in rows:
        data = archive.read(name)
        if name == record[0]:
            continue
        algorithm, _, value = digest.partition("=")
        expected = base64.urlsafe_b64encode(hashlib.new(algorithm, data).digest()).rstrip(b"=")
        assert (value.encode(), int(size)) == (expected, len(data)), name
        path = os.path.join(site, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        os.chmod(path, 0o755 if archive.getinfo(name).external_attr >> 16 & 0o111 else 0o644)
EOF
native=$site/qztalvex/_native
library=$native/libqztalvex.so.1
helper=$native/qztalvex/qztalvex-x11
[ -f "$library" ] && [ -x "$helper" ] || fail "the wheel carries no library and executable helper"
for file in "$library" "$helper"; do
    ! readelf -d "$file" | grep -Eq 'RPATH|RUNPATH' || fail "${file##*/} has a search path"
    ! readelf -S "$file" | grep -q '\.debug_info' || fail "${file##*/} is not stripped"
done

# The tag: this machine's architecture, the newest glibc version the files
# ask for, and one this machine's pip installs.
tag=${wheel##*/qztalvex-*-py3-none-}
tag=${tag%.whl}
newest=$(readelf -V --wide "$library" "$helper" | grep -o 'Name: GLIBC_2\.[0-9]*' |
    sed 's/.*GLIBC_2\.//' | sort -n | tail -n1)
[ "$tag" = "manylinux_2_${newest}_$(uname -m)" ] || fail "tag $tag, not manylinux_2_${newest}_$(uname -m)"
"$python" -c 'import sys
from pip._vendor.packaging.tags import sys_tags
sys.exit(0 if "py3-none-" + sys.argv[1] in {str(tag) for tag in sys_tags()} else 1)' "$tag" ||
    fail "this machine's pip does not take $tag"
echo "wheel ${wheel##*/}: its files need glibc 2.$newest"

# From another directory, with no library named: the carried one is loaded,
# and its figure is the one C gets.
cd "$work"
out=$(env -u QZTALVEX_LIBRARY -u LD_LIBRARY_PATH PYTHONPATH="$site" "$python" -c '
import qztalvex
total = qztalvex.memory().total_physical
maps = {line.split()[-1] for line in open("/proc/self/maps") if "libqztalvex" in line}
print(total // 1024, *maps)') || fail "the package from the wheel failed: $out"
read -r kilobytes loaded <<<"$out"
[ "$loaded" = "$library" ] || fail "loaded $loaded, not the wheel's library"
total=$(sed -n 's/^Memory Ph  : *//p' <<<"$("$figures")")
[ "$kilobytes" = "$total" ] || fail "total physical $kilobytes kB, C says $total kB"

# The carried helper is the one started: it runs while the pointer is hidden.
source "$(dirname "$0")/../scripts/xvfb.sh"
if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: the carried helper is not started here"
    exit 0
fi
qz_xvfb_start || fail "Xvfb did not start"
env -u QZTALVEX_LIBRARY PYTHONPATH="$site" "$python" - "$helper" <<'EOF' ||
import os, sys, time, qztalvex
helper = sys.argv[1]
def running():
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            found.append(os.readlink(f"/proc/{pid}/exe"))
        except OSError:
            pass
    return helper in found
assert not running(), "a helper of the wheel runs before the pointer is hidden"
assert qztalvex.show_cursor(False) == -1
assert running(), "no helper of the wheel runs while the pointer is hidden"
assert qztalvex.show_cursor(True) == 0
deadline = time.monotonic() + 5
while running() and time.monotonic() < deadline:
    time.sleep(0.01)
assert not running(), "the wheel's helper outlived the hidden pointer"
EOF
    fail "the wheel's helper did not hide the pointer"
echo "the wheel's library and helper run from $site"
