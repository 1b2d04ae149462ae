#!/usr/bin/env bash
# Runs Windows programs under wine for the tests, with a wine prefix and an
# X display of their own, both kept in one state directory in the build tree.
# A state directory serves one architecture: x86_64 (wine64, a win64 prefix)
# or i686 (32-bit wine, a win32 prefix).
#
#   wine.sh start STATE [ARCH] create the prefix (once), start Xvfb and a
#                              wineserver that outlives single runs; ARCH
#                              is x86_64 unless given
#   wine.sh run STATE PROGRAM [ARGS...]
#   wine.sh stop STATE         stop that wineserver and that Xvfb
#
# Where this machine cannot run the architecture (no 32-bit wine, or a
# kernel without 32-bit support), start and run say why and exit with 77,
# which the tests take as a skip.
set -euo pipefail

command=$1 state=$2
shift 2
mkdir -p "$state"
state=$(cd "$state" && pwd)

if [ "$command" = start ]; then
    echo "${1:-x86_64}" >"$state/arch"
    [ $# -gt 0 ] && shift
fi
arch=$(cat "$state/arch" 2>/dev/null || echo x86_64)

export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's wine wrapper picks a loader by what is installed; the loader is
# chosen here by the architecture.
case $arch in
x86_64) export WINEARCH=win64 wine=/usr/lib/wine/wine64 ;;
i686) export WINEARCH=win32 wine=/usr/lib/wine/wine ;;
*) echo "wine.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
wineserver=/usr/lib/wine/wineserver

if [ "$command" != stop ] && ! "$wine" --version >/dev/null 2>&1; then
    if [ "$arch" = i686 ]; then
        echo "SKIP: 32-bit wine cannot run here (install wine32:i386 after" \
            "dpkg --add-architecture i386; the kernel must run 32-bit programs)"
    else
        echo "SKIP: wine64 cannot run here (install wine64)"
    fi
    exit 77
fi

display() {
    [ -s "$state/display" ] && export DISPLAY=":$(cat "$state/display")"
}

case $command in
start)
    if [ -s "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
        :
    else
        rm -f "$state/display"
        # Xvfb picks a free display and writes its number once it listens.
        setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
            3>"$state/display" </dev/null >"$state/xvfb.log" 2>&1 &
        echo $! >"$state/xvfb.pid"
        for _ in $(seq 100); do
            [ -s "$state/display" ] && break
            sleep 0.1
        done
        [ -s "$state/display" ] || { echo "Xvfb did not start" >&2; cat "$state/xvfb.log" >&2; exit 1; }
    fi
    display
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "creating the wine prefix in $WINEPREFIX"
        "$wine" wineboot --init </dev/null >"$state/wineboot.log" 2>&1
        "$wineserver" --wait
    fi
    # Kept alive between runs, gone a while after the last one even when the
    # stop step never comes. The first program starts wine's own services,
    # which keep the output they inherit open for as long as they live: here
    # that is nobody's.
    "$wineserver" --persistent=300 </dev/null >/dev/null 2>&1 || true
    # The screen at 96 dots per inch, whatever a test interrupted before
    # it could put it back left behind.
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f \
        </dev/null >/dev/null 2>&1
    ;;
run)
    display
    # Through a file, so that nothing wine leaves running holds the caller's
    # output open after the program ends.
    output=$(mktemp "$state/run.XXXXXX")
    trap 'rm -f "$output"' EXIT
    status=0
    "$wine" "$@" </dev/null >"$output" 2>&1 || status=$?
    cat "$output"
    exit $status
    ;;
stop)
    "$wineserver" --kill 2>/dev/null || true
    if [ -s "$state/xvfb.pid" ]; then
        xvfb=$(cat "$state/xvfb.pid")
        kill "$xvfb" 2>/dev/null || true
        # Gone before the next test starts: a server still ending removes
        # its display's socket and lock, which by then may be a new server's.
        for _ in $(seq 50); do
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        rm -f "$state/xvfb.pid" "$state/display"
    fi
    ;;
*)
    echo "usage: wine.sh start STATE [ARCH] | run STATE PROGRAM [ARGS...] | stop STATE" >&2
    exit 2
    ;;
esac
