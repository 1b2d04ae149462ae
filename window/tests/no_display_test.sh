#!/usr/bin/env bash
# talvexview without a display it can open: one line on standard error and
# status 1, never the toolkit's abort. With a platform that needs no display
# (Qt's offscreen one) it starts as usual. Usage: no_display_test.sh TALVEXVIEW
set -uo pipefail
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every case starts from an environment without any display or platform.
clean=(env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE)

# name | environment added | expected line on standard error
cases=(
    'DISPLAY unset||talvexview: cannot open display (DISPLAY is not set)'
    'DISPLAY empty|DISPLAY=|talvexview: cannot open display (DISPLAY is not set)'
    'no such X server|DISPLAY=:99999|talvexview: cannot open display ":99999"'
    'xcb asked for|QT_QPA_PLATFORM=xcb DISPLAY=:99999|talvexview: cannot open display ":99999"'
    'Wayland named outside a Wayland session|WAYLAND_DISPLAY=wayland-9 DISPLAY=:99999|talvexview: cannot open display ":99999"'
)
for case in "${cases[@]}"; do
    IFS='|' read -r name added expected <<<"$case"
    # shellcheck disable=SC2086  # the added variables are words of their own
    timeout 60 "${clean[@]}" $added "$program" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1 ($(cat "$work/err"))"
    [ "$(cat "$work/err")" = "$expected" ] || fail "$name: standard error was: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "$name: wrote to standard output: $(cat "$work/out")"
done

# Offscreen needs no display: the program runs until it is stopped.
timeout 5 "${clean[@]}" QT_QPA_PLATFORM=offscreen "$program" >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 124 ] || fail "offscreen: ended by itself with status $status ($(cat "$work/err"))"
if grep -q 'cannot open display' "$work/err"; then fail "offscreen: $(cat "$work/err")"; fi
echo "talvexview without a display: one line and status 1; offscreen starts"
