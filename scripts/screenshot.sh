# qz_window_screenshot PROGRAM LAYOUT_TOOL PNG: starts talvexview on the X
# server in $DISPLAY, waits for its window, presses each of its buttons with
# the mouse where the layout table (as LAYOUT_TOOL prints it) puts them,
# writes a picture of the window to PNG and ends the program. Needs xdotool
# and imagemagick.
qz_window_screenshot() {
    local program=$1 layout=$2 png=$3
    # Each button's centre in client pixels: twips / 15 at 96 dots an inch.
    local centres
    centres=$("$layout" --lines | awk -F '\t' '$1 == "button" {
        printf "%d %d\n", ($3 + $5 / 2) / 15, ($4 + $6 / 2) / 15 }')
    [ -n "$centres" ] || { echo "no buttons in the layout from $layout" >&2; return 1; }
    local caption
    caption=$("$layout" --lines | awk -F '\t' '$1 == "form" { print $7 }')
    "$program" &
    local pid=$!
    local window
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name "^$caption\$" |
        head -n1)
    # Let the first paint reach the server before clicking.
    sleep 1
    local centre
    while read -r centre; do
        # shellcheck disable=SC2086
        xdotool mousemove --sync --window "$window" $centre click 1
    done <<<"$centres"
    # Let the new captions reach the server before reading the window back.
    sleep 1
    import -window "$window" "$png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
