#!/usr/bin/env bash
# Starts the built program under a virtual X server, waits for its main window, ends it in the
# given way and checks that it exits with code 0 and writes no file.
# Usage: end_to_end.sh <scrivlo> <wm_close> <way: wm-close | escape>
set -euo pipefail
program=$(realpath "$1")
wm_close=$(realpath "$2")
way=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/folder" "$work/home"
unset QT_QPA_PLATFORM

cat > "$work/session.sh" <<SESSION
set -euo pipefail
cd "$work/folder"
HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" "$program" &
pid=\$!
window=\$(timeout 20 xdotool search --sync --name '^Notavo\$' | head -n 1)
case "$way" in
    wm-close) "$wm_close" "\$window" ;;
    escape)
        # Typed into the first document's editor, which holds the focus.
        xdotool windowfocus --sync "\$window"
        xdotool type --delay 20 'unsaved text'
        xdotool key Escape ;;
esac
set +e
if ! timeout 20 tail --pid=\$pid -f /dev/null; then
    echo "still running after the close request"
    kill \$pid
fi
wait \$pid
echo "exit code \$?"
SESSION

output=$(xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" 2>&1) || true
echo "$output"
grep -qx "exit code 0" <<<"$output" || { echo "FAIL: the program did not exit with code 0"; exit 1; }
written=$(find "$work/folder" "$work/home" -type f)
[ -z "$written" ] || { echo "FAIL: files were written: $written"; exit 1; }
echo "PASS: ended by $way"
