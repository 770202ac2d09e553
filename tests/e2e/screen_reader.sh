#!/usr/bin/env bash
# Starts the built program and then the Orca screen reader in the desktop session they run in
# (in_fresh_session.sh --x11), types F10, Right, Left and Esc, and checks what Orca says after
# each, as its debug log tells: the title of the menu bar that the key highlights, and the document
# window once the keyboard is back in its editor. Orca runs without a voice, with settings of its
# own in a temporary folder. It will not run beside another Orca of the same user, which this
# leaves alone: the test is skipped then, as it is where Orca is not installed.
# Usage: screen_reader.sh <scrivlo>
set -euo pipefail
program=$(realpath "$1")
reader=$(dirname "$(realpath "$0")")/desktop_reader.py
if ! command -v orca >/dev/null; then
    echo "SKIP: orca is not installed (scripts/setup.sh installs the package orca)"
    exit 77
fi
if pgrep -u "$(id -u)" -x orca >/dev/null; then
    echo "SKIP: an Orca of this user is running already"
    exit 77
fi

work=$(mktemp -d)
pid=
orca=
copier=
# Whether a process runs: one that has ended but is not yet taken back still counts to pgrep.
alive() { case "$(ps -o stat= -p "$1" 2>/dev/null)" in '' | Z*) return 1 ;; esac; }
# Orca ends before anything else, and this shell takes it back: an Orca left behind, even one
# that has ended, would keep the next one from starting.
endSession() {
    kill $pid $orca 2>/dev/null || true
    local attempt
    for attempt in $(seq 100); do
        [ -n "$orca" ] && alive $orca || break
        sleep 0.1
    done
    kill -KILL $orca 2>/dev/null || true
    kill $copier 2>/dev/null || true
    wait
    rm -rf "$work"
}
trap endSession EXIT
mkdir "$work/folder" "$work/orca"
unset QT_QPA_PLATFORM
# Orca's own words, the names of roles, follow the locale; the program's names are its own.
export LC_ALL=C.UTF-8

# The program looks for the accessibility bus once it starts; a desktop has it running by then.
"$reader" bus >"$work/messages" 2>&1
(cd "$work/folder" && exec "$program") >>"$work/messages" 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Notavo$' | head -n 1)
xdotool windowfocus --sync "$window"
# Orca writes its log line by line only to a terminal: it writes to one whose other end copies
# what comes into the log.
/usr/bin/python3 - "$work/orca.log" "$work/terminal" <<'COPIER' &
import os, pty, sys

master, terminal = pty.openpty()
with open(sys.argv[1], "wb", buffering=0) as log:
    os.symlink(os.ttyname(terminal), sys.argv[2])
    while data := os.read(master, 65536):
        log.write(data)
COPIER
copier=$!
timeout 20 bash -c "until [ -L '$work/terminal' ]; do sleep 0.1; done"
orca --debug-file="$(readlink "$work/terminal")" --user-prefs="$work/orca" --disable speech \
    >"$work/orca.out" 2>&1 &
orca=$!

# What Orca has said, one utterance a line.
said() { sed -n "s/^.* - SPEECH OUTPUT: '\([^']*\)'.*$/\1/p" "$work/orca.log" 2>/dev/null; }
# Waits for Orca to say <words> after its first <count> utterances (a minute at most).
wait_for_words() {
    local count=$1 words=$2 attempt
    for attempt in $(seq 300); do
        # grep reads all that is said, leaving no writer without a reader under pipefail.
        said | tail -n +$((count + 1)) | grep -xF -- "$words" >/dev/null && return 0
        alive "$orca" || break
        sleep 0.2
    done
    if ! alive "$orca"; then
        # One started beside this one, by another test of the same user, has it give way.
        if grep -q 'Another screen reader process is already running' "$work/orca.out"; then
            echo "SKIP: an Orca of this user started at the same time"
            exit 77
        fi
        echo "FAIL: Orca ended:"
        tail -n 20 "$work/orca.log" "$work/orca.out"
        exit 1
    fi
    echo "FAIL: Orca did not say \"$words\"; it said:"
    said | tail -n +$((count + 1))
    exit 1
}
# Types <key> and checks that Orca says <words> after it.
expect_words() {
    local key=$1 words=$2 count
    count=$(said | wc -l)
    xdotool key "$key"
    wait_for_words "$count" "$words"
    echo "$key: $words"
}

# Once Orca has found the program it tells of the window that has the keyboard.
wait_for_words 0 'Untitled1 frame.'
expect_words F10 'Файл.'
expect_words Right 'Правка.'
expect_words Left 'Файл.'
expect_words Escape 'Untitled1'
# The program lives on through all of it.
alive "$pid" || { echo "FAIL: the program ended"; exit 1; }
