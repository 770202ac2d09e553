# Uses a desktop session as a person at it does, on the X server or the Wayland compositor that
# the session has (in_fresh_session.sh --x11 or --wayland): windows found by their title and given
# the keyboard, keys and text typed, the pointer moved and pressed. Sourced by the end-to-end
# scripts; on X11 through xdotool, on Wayland through wtype and the compositor's own commands.
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    desk=wayland
else
    desk=x11
fi

# desk_plug_in <wayland_pointer>: a headless compositor starts without input devices, and a seat
# without a keyboard or a pointer sends its programs no keys or pointer events; one that gets a
# keyboard for each typed sequence and loses it after, as a short-lived typing tool gives one,
# takes the keyboard focus from the program each time. So a keyboard and a mouse are plugged in
# for the whole session, as a desktop has them. Sets deskDevices to the processes that hold them.
deskDevices=
deskPointer=
deskLayout=
desk_plug_in() {
    [ "$desk" = wayland ] || return 0
    deskPointer=$1
    deskLayout=$(swaymsg -t get_outputs -r |
        python3 -c 'import json, sys; r = json.load(sys.stdin)[0]["rect"]; print(r["width"], r["height"])')
    # A typing tool that waits half an hour before it would type: its keyboard stays till then.
    wtype -s 1800000 >/dev/null 2>&1 &
    deskDevices=$!
    "$1" >/dev/null 2>&1 &
    deskDevices="$deskDevices $!"
    local attempt
    for attempt in $(seq 100); do
        swaymsg -t get_seats -r | grep -q '"capabilities": 3' && return 0
        sleep 0.1
    done
    echo "FAIL: the compositor's seat got no keyboard and pointer" >&2
    return 1
}

# The shown windows whose title matches an extended regular expression, one id a line.
desk_windows() {
    if [ "$desk" = x11 ]; then
        # The title as the window manager shows it (_NET_WM_NAME): a message box's plain X title
        # is empty. With no window manager to frame them, the windows are the root's children.
        local id title
        xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "\(.*\)": (.*$/\1 \2/p' |
            while read -r id title; do
                grep -Eq "$1" <<<"$title" && xwininfo -id "$id" | grep -q IsViewable && echo "$id"
            done
        return 0
    fi
    swaymsg -t get_tree -r | python3 -c '
import json, re, sys

def windows(node):
    if node.get("pid") and node.get("visible"):
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from windows(child)

title = re.compile(sys.argv[1])
for window in windows(json.load(sys.stdin)):
    if title.search(window.get("name") or ""):
        print(window["id"])
' "$1"
}

# The first shown window whose title matches, once it shows (20 s at most).
desk_wait_window() {
    local attempt found
    for attempt in $(seq 200); do
        found=$(desk_windows "$1" | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    echo "FAIL: no window titled $1 showed" >&2
    return 1
}

# The id the desktop matches a window to its desktop entry by: on Wayland its app id.
desk_app_id() {
    swaymsg -t get_tree -r | python3 -c '
import json, sys

def nodes(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from nodes(child)

for node in nodes(json.load(sys.stdin)):
    if node["id"] == int(sys.argv[1]):
        print(node.get("app_id"))
' "$1"
}

desk_focus() {
    if [ "$desk" = x11 ]; then
        xdotool windowfocus --sync "$1"
    else
        swaymsg "[con_id=$1] focus" >/dev/null
    fi
}

# The window manager's request to close a window: its close box or Alt+F4.
desk_close() {
    if [ "$desk" = x11 ]; then
        "$deskTools/wm_close" "$1"
    else
        swaymsg "[con_id=$1] kill" >/dev/null
    fi
}

# Keys as xdotool names them (Return, F10, ctrl+s, shift+Down), one after another.
desk_keys() {
    if [ "$desk" = x11 ]; then
        xdotool key --delay 50 "$@"
        return
    fi
    local sequence=() key modifier modifiers
    for key in "$@"; do
        IFS=+ read -r -a modifiers <<<"$key"
        key=${modifiers[-1]}
        unset 'modifiers[-1]'
        for modifier in "${modifiers[@]}"; do sequence+=(-M "$modifier"); done
        sequence+=(-k "$key")
        for modifier in "${modifiers[@]}"; do sequence+=(-m "$modifier"); done
        sequence+=(-s 50)
    done
    wtype "${sequence[@]}"
}

desk_type() {
    if [ "$desk" = x11 ]; then
        xdotool type --delay 20 "$1"
    else
        wtype -d 20 -- "$1"
    fi
}

# The pointer to the screen point <x> <y>.
desk_point() {
    if [ "$desk" = x11 ]; then
        xdotool mousemove "$1" "$2"
    else
        "$deskPointer" "$1" "$2" $deskLayout
    fi
}

# The left button pressed or released where the pointer is.
desk_button() {
    if [ "$desk" = x11 ]; then
        xdotool "mouse$1" 1
    else
        swaymsg seat - cursor "$([ "$1" = down ] && echo press || echo release)" button1 >/dev/null
    fi
}

# <count> clicks (1 unless given) of the left button at the screen point <x> <y>.
desk_click() {
    desk_point "$1" "$2"
    local click
    for click in $(seq "${3:-1}"); do
        desk_button down
        desk_button up
        sleep 0.1
    done
}

# Standard input onto the clipboard, served by a tool that stays until the session ends; it must
# not hold the output open, or a wait for the session's output never ends.
desk_copy() {
    if [ "$desk" = x11 ]; then
        xclip -selection clipboard >/dev/null 2>&1
    else
        wl-copy >/dev/null 2>&1
    fi
}

# What another program pastes from the clipboard or, given "primary", the primary selection.
desk_paste() {
    if [ "$desk" = x11 ]; then
        xclip -o -selection "${1:-clipboard}"
    elif [ "${1:-}" = primary ]; then
        wl-paste --primary --no-newline
    else
        wl-paste --no-newline
    fi
}
