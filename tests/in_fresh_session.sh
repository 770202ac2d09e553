#!/usr/bin/env bash
# Runs a command in a desktop session of its own, as a login gives one: an empty temporary home
# and runtime folder, a private session bus with the accessibility bus running on it, and with
# --x11 a virtual X server, with --wayland a headless Wayland compositor (sway). Nothing of the
# caller's own session reaches the command (their home, buses, display, session manager, input
# method or desktop theming), and all of it is removed afterwards.
# Usage: in_fresh_session.sh [--x11 | --wayland] <command> [arguments...]
set -euo pipefail
x11=false
wayland=false
case "${1:-}" in
    --x11) x11=true; shift ;;
    --wayland) wayland=true; shift ;;
esac

session=$(mktemp -d)
server=
endSession() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$session"
}
trap endSession EXIT
mkdir -m 700 "$session/home" "$session/runtime"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS SESSION_MANAGER
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY SWAYSOCK
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION
unset KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
# The languages a desktop translates into come before the locale (gettext's, and Qt's list of
# the user's languages), so the caller's would override the locale that a test runs in.
unset LANGUAGE
# The caller's input method server is theirs: a test that types through one starts its own.
unset IBUS_ADDRESS QT_IM_MODULE GTK_IM_MODULE XMODIFIERS
export HOME=$session/home XDG_RUNTIME_DIR=$session/runtime

if $x11; then
    # The server picks a free display itself and names it once it accepts clients, so sessions
    # started side by side never race for a display number (xvfb-run -a can hang on that race).
    export XAUTHORITY=$session/xauthority
    cookie=$(mcookie)
    touch "$XAUTHORITY"
    xauth -q add :0 . "$cookie"
    mkfifo "$session/display"
    # Without -noreset the server starts afresh each time its last client leaves, as no desktop's
    # does while its window manager runs: a program connecting then is refused, and the keyboard
    # map that a tool set goes.
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp -auth "$XAUTHORITY" \
        3>"$session/display" 2>"$session/server.log" &
    server=$!
    if ! read -r -t 30 number <"$session/display"; then
        cat "$session/server.log" >&2
        echo "FAIL: the virtual X server did not start" >&2
        exit 1
    fi
    export DISPLAY=:$number
    xauth -q add "$DISPLAY" . "$cookie"
fi

if $wayland; then
    # The compositor refuses to run as root, so under root it runs as an ordinary user of its own,
    # made the first time, in a home and runtime folder of its own inside the session. The
    # session's programs, root's or not, reach it by the absolute path of its socket.
    compositor=$session/compositor
    mkdir -m 700 "$compositor" "$compositor/runtime"
    cat >"$compositor/config" <<'CONFIG'
output HEADLESS-1 resolution 1024x768 position 0 0
xwayland disable
default_border none
default_floating_border none
CONFIG
    asUser=()
    if [ "$(id -u)" -eq 0 ]; then
        user=scrivlo-tests
        # Sessions started side by side make the user once between them.
        flock /tmp/scrivlo-tests-user.lock bash -c "id -u $user >/dev/null 2>&1 ||
            useradd --system --user-group --no-create-home --home-dir /nonexistent \
                --shell /usr/sbin/nologin $user"
        chmod 711 "$session"
        chown -R "$user:" "$compositor"
        asUser=(setpriv --reuid="$user" --regid="$user" --clear-groups)
    fi
    "${asUser[@]}" env -i PATH="$PATH" HOME="$compositor" XDG_RUNTIME_DIR="$compositor/runtime" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway --config "$compositor/config" >"$session/server.log" 2>&1 &
    server=$!
    for attempt in $(seq 300); do
        socket=$(find "$compositor/runtime" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
        ipc=$(find "$compositor/runtime" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
        [ -n "$socket" ] && [ -n "$ipc" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$socket" ] || [ -z "$ipc" ]; then
        cat "$session/server.log" >&2
        echo "FAIL: the Wayland compositor did not start" >&2
        exit 1
    fi
    export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc XDG_SESSION_TYPE=wayland
fi

# Inside the session bus: start the accessibility bus, as a desktop session does, then the command.
start='dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null || { echo "FAIL: no accessibility bus (is at-spi2-core installed?)" >&2; exit 1; }
exec "$@"'
dbus-run-session -- bash -c "$start" session "$@"
