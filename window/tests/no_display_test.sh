#!/usr/bin/env bash
# talvexview without a display it can use: one line on standard error and
# status 1, never the toolkit's abort, and never a wait without end on an X
# server that accepts and then says nothing. With a platform that needs no
# display (Qt's offscreen one) it starts as usual.
# Usage: no_display_test.sh TALVEXVIEW
set -uo pipefail
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
silent_server=
cleanup() {
    [ -z "$silent_server" ] || kill "$silent_server" 2>/dev/null
    [ -z "${silent_socket:-}" ] || rm -f "$silent_socket"
    rm -rf "$work"
}
trap cleanup EXIT

# An X server that takes connections and never answers: a socket listening
# on a display number nobody uses.
mkdir -p /tmp/.X11-unix
for silent in $(seq 600 699); do
    [ -e "/tmp/.X11-unix/X$silent" ] || [ -e "/tmp/.X$silent-lock" ] || break
done
silent_socket=/tmp/.X11-unix/X$silent
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(16)
print("listening", flush=True)
time.sleep(600)
' "$silent_socket" >"$work/silent" &
silent_server=$!
for _ in $(seq 100); do
    [ -s "$work/silent" ] && break
    sleep 0.1
done
[ -s "$work/silent" ] || fail "the silent X server did not start"

# Every case starts from an environment without any display or platform.
clean=(env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u XDG_RUNTIME_DIR)

# name | environment added | the line on standard error (a pattern: the
# plugins a machine has installed vary)
cases=(
    'DISPLAY unset||talvexview: cannot open display (DISPLAY is not set)'
    'DISPLAY empty|DISPLAY=|talvexview: cannot open display (DISPLAY is not set)'
    'no such X server|DISPLAY=:99999|talvexview: cannot open display ":99999"'
    'xcb asked for|QT_QPA_PLATFORM=xcb DISPLAY=:99999|talvexview: cannot open display ":99999"'
    "an X server that never answers|DISPLAY=:$silent|talvexview: display \":$silent\" did not answer within 5 seconds"
    'no such platform|QT_QPA_PLATFORM=junk|talvexview: no Qt platform plugin "junk" (installed: *xcb*)'
    'a list of platforms none of which starts|QT_QPA_PLATFORM=junk;xcb:nomitshm DISPLAY=:99999|talvexview: no Qt platform plugin "junk" (installed: *); cannot open display ":99999"'
    'no platform named|QT_QPA_PLATFORM=;|talvexview: QT_QPA_PLATFORM names no display platform'
    'a Wayland session without a compositor|XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-9|talvexview: *"wayland"*; cannot open display (DISPLAY is not set)'
    'Wayland named, X unreachable|WAYLAND_DISPLAY=wayland-9 DISPLAY=:99999|talvexview: *"wayland*; cannot open display ":99999"'
)
for case in "${cases[@]}"; do
    IFS='|' read -r name added expected <<<"$case"
    # shellcheck disable=SC2086  # the added variables are words of their own
    timeout 60 "${clean[@]}" $added "$program" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1 ($(cat "$work/err"))"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: not one line: $(cat "$work/err")"
    # shellcheck disable=SC2053  # the expected line is a pattern
    [[ "$(cat "$work/err")" == $expected ]] || fail "$name: standard error was: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "$name: wrote to standard output: $(cat "$work/out")"
done

# Offscreen needs no display: the program runs until it is stopped.
timeout 5 "${clean[@]}" QT_QPA_PLATFORM=offscreen "$program" >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 124 ] || fail "offscreen: ended by itself with status $status ($(cat "$work/err"))"
if grep -q 'cannot open display' "$work/err"; then fail "offscreen: $(cat "$work/err")"; fi
echo "talvexview without a display it can use: one line and status 1; offscreen starts"
