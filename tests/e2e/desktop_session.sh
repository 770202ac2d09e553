#!/usr/bin/env bash
# Starts the built program in the desktop session it runs in (in_fresh_session.sh --x11: a private
# session bus with its accessibility bus, a virtual X server, a temporary home) and reads it as
# the desktop does.
# Usage: desktop_session.sh <scrivlo> <check: toolbar | icons>
#   toolbar  the tool bar through AT-SPI, as a screen reader reads it: its items in their order on
#            screen, with their names and enabled states
#   icons    the main window's icons as the window manager reads them for its title bar: square
#            pictures of the sizes the desktop's icon theme installs
set -euo pipefail
program=$(realpath "$1")
check=$2
reader=$(dirname "$(realpath "$0")")/desktop_reader.py

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/folder"
unset QT_QPA_PLATFORM

case "$check" in
    # A fresh X server has an empty clipboard and the first document no selection, so only the
    # file commands are enabled.
    toolbar) expected='push button|Новый|enabled|0
push button|Открыть|enabled|1
push button|Сохранить как...|enabled|2
separator||disabled|3
push button|Вырезать|disabled|4
push button|Копировать|disabled|5
push button|Вставить|disabled|6' ;;
    icons) expected=$(printf '%s\n' 16x16 32x32 48x48 64x64 128x128 256x256) ;;
    *) echo "unknown check: $check" >&2; exit 2 ;;
esac

cat > "$work/session.sh" <<SESSION
set -euo pipefail
# The program looks for the accessibility bus once it starts; a desktop has it running by then.
"$reader" bus
cd "$work/folder"
"$program" &
pid=\$!
window=\$(timeout 20 xdotool search --sync --onlyvisible --name '^Notavo\$' | head -n 1)
# The program registers with the accessibility bus and its enabled states settle once it first
# goes idle: what is read before may be incomplete, or a failed read.
shown=
for attempt in \$(seq 100); do
    case "$check" in
        toolbar) shown=\$("$reader" toolbar 2>&1) || true ;;
        icons) shown=\$("$reader" icons "\$window" 2>&1 | sort -n) || true ;;
    esac
    [ "\$shown" = '$expected' ] && break
    sleep 0.2
done
echo "\$shown" > "$work/shown"
kill \$pid
SESSION

# The session's services write their own messages, so a file holds what was read.
bash "$work/session.sh" >"$work/messages" 2>&1 ||
    { cat "$work/messages"; echo "FAIL: the session failed"; exit 1; }
cat "$work/shown"
[ "$(cat "$work/shown")" = "$expected" ] || { echo "FAIL: expected"; echo "$expected"; exit 1; }
