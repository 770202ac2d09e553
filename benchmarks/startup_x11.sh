#!/usr/bin/env bash
# Prints, for a start with no file and with a small one, how long each editor takes until it is
# ready to type (its window shown and the process idle), its peak memory, and the CPU time it then
# uses while left alone with the keyboard focus: Scrivlo, a bare QPlainTextEdit and gvim, started the same way under one
# virtual X server, medians of a few runs (the idle time from the last run).
# Usage: startup_x11.sh [--runs N] [--idle S] [BUILD]
#   --runs N   runs of each editor in each case (default 3)
#   --idle S   seconds of the idle measurement (default 20)
#   BUILD      the build folder (default build)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/x11_runs.sh"

runs=3
idle=20
build=build
arguments=("$@")
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --idle) idle=$2; shift 2 ;;
        -*) bench_usage "$0" ;;
        *) build=$1; shift ;;
    esac
done
build=$(realpath "$build")
bench_start "$0" "${arguments[@]}"

files=$SCRIVLO_BENCH_WORK/files
"$here/make_text_files.py" "$files"
timeout=20

echo
echo "Ready to type: from the start until the window is shown and the process idle, median of"
echo "$runs runs; the peak memory (VmHWM; MB = 10^6 bytes); the CPU time used over $idle s left"
echo "alone with the keyboard focus after the last run. $(nproc) CPUs, $(date -u +%F)."
echo
bench_header start
for file in "" "$files/small.txt"; do
    title="no file"
    [ -n "$file" ] && title="a file of 4 KiB"
    line="| $title |"
    for editor in "${bench_editors[@]}"; do
        bench_runs "$editor" "$build" ru_RU.UTF-8 "$file" "$runs" "$timeout" --idle "$idle"
        line+=" $bench_cell${bench_figures[idle_cpu_ms]:+, ${bench_figures[idle_cpu_ms]} ms CPU idle} |"
    done
    echo "$line"
done
