#!/usr/bin/env bash
# Prints how long the built program takes from its start until its main window is on a virtual
# X server, over a few runs.
# Usage: startup_x11.sh <scrivlo> [runs]
set -euo pipefail
program=$(realpath "$1")
runs=${2:-5}
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    cd "$(mktemp -d)"
    for run in $(seq "$2"); do
        start=$(date +%s%N)
        "$1" 2> /dev/null &
        # Polled every 10 ms: xdotool'"'"'s own --sync waits half a second between tries.
        until xdotool search --onlyvisible --name "^Notavo\$" > /dev/null 2>&1; do
            sleep 0.01
        done
        echo "run $run: main window shown after $(( ($(date +%s%N) - start) / 1000000 )) ms"
        kill $!
        wait $! 2> /dev/null || true
    done' bash "$program" "$runs"
