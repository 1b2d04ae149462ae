#!/usr/bin/env bash
# talvexview on a screen smaller than its window (320 x 200 against 732 x
# 543), without a window manager and with one (openbox): the window's
# top-left corner, its frame's where a window manager frames it, is on the
# screen, so the title bar and the first controls can be reached.
# Usage: small_screen_test.sh TALVEXVIEW
set -uo pipefail
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../../scripts/xvfb.sh"

# Polls a command for up to 30 seconds.
until_true() {
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
frame_known() { xprop -id "$window" _NET_FRAME_EXTENTS | grep -q '='; }
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

wm_pid= program_pid=
# Ends one of the processes started here, if it runs.
end() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
cleanup() {
    end "$program_pid"
    end "$wm_pid"
    qz_xvfb_stop
}
trap cleanup EXIT

managers=(none)
if command -v openbox >/dev/null; then
    managers+=(openbox)
else
    echo "no openbox here: the case with a window manager is left out (install openbox)"
fi
for manager in "${managers[@]}"; do
    qz_xvfb_start 320x200x24 || fail "Xvfb did not start"
    if [ "$manager" = openbox ]; then
        openbox --sm-disable >/dev/null 2>&1 &
        wm_pid=$!
        until_true wm_running || fail "openbox did not start"
    fi
    QT_QPA_PLATFORM=xcb "$program" 2>/dev/null &
    program_pid=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$program_pid" \
        --name '^QZ TALVEX WIN32 DLL - demo$' | head -n1)
    [ -n "$window" ] || fail "$manager: no window"
    extents="0, 0, 0, 0"
    if [ "$manager" != none ]; then
        until_true frame_known || fail "$manager: the window was not framed"
        extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //')
    fi
    IFS=', ' read -r frame_left _ frame_top _ <<<"$extents"
    x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
    corner_x=$((x - frame_left)) corner_y=$((y - frame_top))
    echo "$manager: the window's corner at ($corner_x, $corner_y), its client area at ($x, $y)"
    [ "$corner_x" -ge 0 ] && [ "$corner_x" -lt 320 ] && [ "$corner_y" -ge 0 ] &&
        [ "$corner_y" -lt 200 ] || fail "$manager: the corner is off the 320 x 200 screen"
    end "$program_pid"
    end "$wm_pid"
    program_pid= wm_pid=
    qz_xvfb_stop
done
