#!/usr/bin/env bash
# The library on a real cgroup v2 kernel: Debian 12's own kernel booted
# under qemu (software emulation, no KVM needed) with a busybox initramfs
# that holds the library, its run-time libraries and the probe. The guest
# mounts cgroup2 at /sys/fs/cgroup with nsdelegate,memory_recursiveprot as
# Debian's systemd does, runs the probe's cases once without swap and once
# with a swap device, and writes their results on its serial console.
#
#   run.sh PROBE LIBRARY
#
# The kernel and busybox come from Debian's packages, downloaded with
# apt-get download and unpacked (never installed) into a cache directory,
# ${QZ_VM_CACHE:-/var/cache/qztalvex/cgroup-v2-vm}. Exits 77 (skipped),
# saying why, where qemu or the packages cannot be had.
set -uo pipefail
probe=$1 library=$2
cache=${QZ_VM_CACHE:-/var/cache/qztalvex/cgroup-v2-vm}
skip() { echo "SKIPPED: $*"; exit 77; }

command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed (qemu-system-x86)"
[ "$(uname -m)" = x86_64 ] || skip "the guest kernel is Debian's amd64 one"
mkdir -p "$cache" 2>/dev/null || skip "cannot make the cache directory $cache"

# The kernel image and busybox, fetched once (one fetcher at a time).
fetch() {
    [ -f "$cache/vmlinuz" ] && [ -f "$cache/busybox" ] && [ -d "$cache/modules" ] && return 0
    local work
    work=$(mktemp -d) || return 1
    (
        cd "$work" || exit 1
        image=$(apt-cache depends linux-image-amd64 2>/dev/null |
            awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
        [ -n "$image" ] || { echo "no kernel image package behind linux-image-amd64"; exit 1; }
        apt-get download "$image" busybox-static >/dev/null 2>&1 ||
            { echo "apt-get download $image busybox-static failed"; exit 1; }
        dpkg-deb -x linux-image-*.deb kernel && dpkg-deb -x busybox-static_*.deb busybox || exit 1
        cp kernel/boot/vmlinuz-* "$cache/vmlinuz.new" && mv "$cache/vmlinuz.new" "$cache/vmlinuz"
        cp busybox/bin/busybox "$cache/busybox.new" && mv "$cache/busybox.new" "$cache/busybox"
        # The loop driver, for a swap device over a file; nothing else is needed
        # (the serial console, cgroup2 and the memory controller are built in).
        mkdir -p "$cache/modules.new" &&
            cp kernel/lib/modules/*/kernel/drivers/block/loop.ko "$cache/modules.new/" &&
            rm -rf "$cache/modules" && mv "$cache/modules.new" "$cache/modules"
    )
    local status=$?
    rm -rf "$work"
    return $status
}
exec 9>"$cache/.lock"
flock -w 600 9 || skip "the cache directory stays locked"
why=$(fetch) || skip "cannot fetch Debian's kernel and busybox: $why"
flock -u 9

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"/{bin,proc,sys,dev,tmp,lib,probe,etc}
cp "$cache/busybox" "$root/bin/busybox"
cp "$cache/modules/loop.ko" "$root/loop.ko"
echo 'root:x:0:0::/:/bin/sh' >"$root/etc/passwd"
echo 'user:x:1000:1000::/tmp:/bin/sh' >>"$root/etc/passwd"
cp "$probe" "$root/probe/probe"
cp -L "$library" "$root/probe/$(basename "$library")"
# The library's name as the probe asks for it, and every run-time library
# both need, where the host's loader found them.
soname=$(objdump -p "$library" | awk '/SONAME/ { print $2 }')
[ -n "$soname" ] && cp -L "$library" "$root/probe/$soname"
for needed in $( { ldd "$probe"; ldd "$library"; } | awk '/=> \// { print $3 } /^\t\/.*ld-linux/ { print $1 }' | sort -u); do
    [ "$(basename "$needed")" = "$soname" ] && continue
    mkdir -p "$root$(dirname "$needed")"
    cp -L "$needed" "$root$needed"
done
cat >"$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
mount -t cgroup2 -o nsdelegate,memory_recursiveprot cgroup2 /sys/fs/cgroup
export LD_LIBRARY_PATH=/probe
echo QZSTART
/probe/probe noswap
# Then with a swap device: a file on tmpfs behind a loop device.
if insmod /loop.ko 2>/dev/null || [ -e /dev/loop0 ]; then
    dd if=/dev/zero of=/tmp/swap bs=1M count=64 2>/dev/null
    [ -e /dev/loop0 ] || mknod /dev/loop0 b 7 0
    if losetup /dev/loop0 /tmp/swap && mkswap /dev/loop0 >/dev/null && swapon /dev/loop0; then
        /probe/probe swap
    else
        echo "QZCASE swap-device FAIL no swap device could be made"
    fi
else
    echo "QZCASE swap-device FAIL the loop driver does not load"
fi
echo QZEND
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | "$cache/busybox" cpio -o -H newc 2>/dev/null | gzip -1 >"$work/initrd.gz") ||
    { echo "cannot make the initramfs"; exit 1; }

console=$work/console
timeout 300 qemu-system-x86_64 -accel tcg -m 512 -smp 1 -nographic -no-reboot \
    -kernel "$cache/vmlinuz" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 loglevel=3" >"$console" 2>&1
status=$?
tr -d '\r' <"$console" | grep -E '^(QZ|SKIPPED)' | sed 's/^/guest: /'
[ $status -eq 0 ] || { echo "qemu ended with status $status"; tail -n 20 "$console"; exit 1; }
grep -q '^QZEND' <(tr -d '\r' <"$console") || { echo "the guest did not finish"; tail -n 20 "$console"; exit 1; }
cases=$(tr -d '\r' <"$console" | grep -c '^QZCASE ')
failed=$(tr -d '\r' <"$console" | grep -c '^QZCASE .* FAIL')
dones=$(tr -d '\r' <"$console" | grep -c '^QZDONE ')
echo "$cases cases on $(tr -d '\r' <"$console" | grep -m1 -o 'Linux version [^ ]*' || echo "Debian's kernel"), $failed failed"
[ "$dones" -eq 2 ] || { echo "a probe run did not finish"; exit 1; }
[ "$failed" -eq 0 ] && [ "$cases" -gt 0 ]
