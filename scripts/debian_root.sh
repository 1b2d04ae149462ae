#!/usr/bin/env bash
# Makes (once, then reuses) a minimal Debian 12 root with mmdebstrap, from
# this machine's apt sources, with the named Debian packages in it, and
# prints its path on standard output; progress goes to standard error.
#
# Usage: bash scripts/debian_root.sh NAME [PACKAGE...]
#
# The root is ${QZ_ROOT_CACHE:-/var/cache/qztalvex/roots}/NAME. It is made
# again when the package list (or QZ_ROOT_ARCH, the architecture, default
# the machine's) differs from the one it was made with. Callers running at
# the same time wait for each other (flock on NAME.lock); a root is built
# beside its final place and renamed into it, so a half-made root is never
# handed out. A caller that changes things in a root works on a copy or an
# overlay of it: the cached root stays as it was made.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 NAME [PACKAGE...]" >&2; exit 2; }
name=$1
shift
case $name in
    '' | */* | .*) echo "debian_root: bad root name '$name'" >&2; exit 2 ;;
esac

source_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$source_dir/scripts/deps.sh"
qz_need mmdebstrap >&2

cache=${QZ_ROOT_CACHE:-/var/cache/qztalvex/roots}
arch=${QZ_ROOT_ARCH:-$(dpkg --print-architecture)}
root=$cache/$name
mkdir -p "$cache"

# What the root is made of, one line each: the architecture, then the
# packages, sorted and without repeats. A root whose record differs is made
# again.
wanted=$(printf 'arch %s\n' "$arch"; printf '%s\n' "$@" | sed '/^$/d' | sort -u)

exec 9>"$cache/$name.lock"
flock 9

if [ -d "$root" ] && [ -f "$root/.qz-root" ] && [ "$(cat "$root/.qz-root")" = "$wanted" ]; then
    echo "debian_root: $name is ready" >&2
    echo "$root"
    exit 0
fi

# The machine's enabled apt sources, and its settings for fetching, go into
# the root as they are.
mirrors=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && grep -qv '^[[:space:]]*\(#.*\)\?$' "$file" && mirrors+=("$file")
done
[ ${#mirrors[@]} -gt 0 ] || { echo "debian_root: no apt sources on this machine" >&2; exit 1; }
aptopts=()
for file in /etc/apt/apt.conf.d/*; do
    [ -f "$file" ] && grep -q '^[[:space:]]*Acquire::' "$file" && aptopts+=("--aptopt=$file")
done

# Downloaded packages are kept per architecture between builds of any root,
# as hard links in and out: a root being made at the same time only ever
# sees whole files (apt renames a download into place when it is complete).
debs=$cache/.debs-$arch
mkdir -p "$debs"
new=$(mktemp -d "$cache/.$name.new.XXXXXX")
chmod 755 "$new"
old=$cache/.$name.old.$$
cleanup() { rm -rf "$new" "$old"; }
trap cleanup EXIT

includes=()
[ $# -gt 0 ] && includes=("--include=$(printf '%s\n' "$@" | sed '/^$/d' | sort -u | paste -sd,)")
echo "debian_root: making $name ($arch) in $root" >&2
mmdebstrap --variant=apt --architectures="$arch" --mode=root --format=directory \
    "${aptopts[@]}" "${includes[@]}" \
    --skip=essential/unlink \
    --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && cp -al '$debs/.' \"\$1/var/cache/apt/archives/\"" \
    --customize-hook="for deb in \"\$1\"/var/cache/apt/archives/*.deb; do [ ! -e \"\$deb\" ] || ln -f \"\$deb\" '$debs/'; done" \
    --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
    bookworm "$new" "${mirrors[@]}" >&2
printf '%s\n' "$wanted" >"$new/.qz-root"

[ -e "$root" ] && mv "$root" "$old"
mv "$new" "$root"
echo "$root"
