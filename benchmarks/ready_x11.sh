#!/usr/bin/env bash
# Prints, for large files, how long each editor takes from its start until it is ready to type
# (its window shown and the process idle) with its peak memory, and how fast it answers keys typed
# at the end of the text: Scrivlo, a bare QPlainTextEdit and gvim, started the same way under one
# virtual X server, medians of a few runs.
# Usage: ready_x11.sh [--runs N] [--timeout S] [--keys N] [--huge] [BUILD]
#   --runs N     runs of each editor on each file (default 3)
#   --timeout S  a run that is not ready after S seconds gives up that editor on that file
#                (default 60)
#   --keys N     keys typed for the latency (default 50), in the last run
#   --huge       also a file of 3 GiB, where disk and memory allow
#   BUILD        the build folder (default build)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/x11_runs.sh"

runs=3
timeout=60
keys=50
huge=
build=build
arguments=("$@")
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --timeout) timeout=$2; shift 2 ;;
        --keys) keys=$2; shift 2 ;;
        --huge) huge=--huge; shift ;;
        -*) bench_usage "$0" ;;
        *) build=$1; shift ;;
    esac
done
build=$(realpath "$build")
bench_start "$0" "${arguments[@]}"

files=$SCRIVLO_BENCH_WORK/files
# Typed into after Ctrl+End: gvim takes it in Insert mode, which i starts.
declare -A before_keys=([scrivlo]="ctrl+End" [bare]="ctrl+End" [gvim]="i ctrl+End")
# name|title|locale|typed into
cases=(
    "utf8-100.txt|100 MiB, UTF-8|ru_RU.UTF-8|yes"
    "cp1251-100.txt|100 MiB, windows-1251|ru_RU.CP1251|"
    "utf8-20.txt|20 MiB, UTF-8|ru_RU.UTF-8|"
    "cp1251-20.txt|20 MiB, windows-1251|ru_RU.CP1251|"
    "long-lines-20.txt|20 MiB in 100 KiB lines|ru_RU.UTF-8|yes"
    "no-spaces-50.txt|one 50 MiB line without spaces|ru_RU.UTF-8|yes"
)
if [ -n "$huge" ]; then
    if bench_room_for_huge "$files"; then
        cases+=("utf8-3072.txt|3 GiB, UTF-8|ru_RU.UTF-8|")
    else
        huge=
    fi
fi
echo "Making the files in $files" >&2
"$here/make_text_files.py" "$files" $huge

# typing_cell NOTE: the key latency of the last run, after the note of its file if any.
typing_cell() {
    local before=${bench_figures[before_keys_ms]:-}
    local sent=${bench_figures[keys_sent]:-0} answered=${bench_figures[keys_answered]:-0}
    if [ -z "${bench_figures[ready_ms]:-}" ]; then
        echo "$1"
    elif [ -z "$before" ] || [ "${before%.*}" -lt 0 ]; then
        echo "${1:+$1: }still busy 120 s after Ctrl+End"
    elif [ "$answered" -eq 0 ]; then
        echo "${1:+$1: }Ctrl+End $(bench_seconds "$before"), then none of $sent keys answered" \
            "within 5 s"
    else
        echo "${1:+$1: }${bench_figures[key_median_ms]} / ${bench_figures[key_p90_ms]} /" \
            "${bench_figures[key_max_ms]} ms ($answered of $sent keys answered within 5 s;" \
            "Ctrl+End $(bench_seconds "$before"))"
    fi
}

declare -A ready latency
for entry in "${cases[@]}"; do
    IFS='|' read -r name title locale typed <<< "$entry"
    file=$files/$name
    # An editor that would take more than half the free memory is stopped short of it, so that
    # the machine's other work goes on.
    bench_limit=()
    if [ "$name" = utf8-3072.txt ]; then
        bench_limit=(prlimit --as=$(( $(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) * 512 )))
    fi
    for editor in "${bench_editors[@]}"; do
        typing=()
        [ -n "$typed" ] && typing=(--keys "$keys" --before "${before_keys[$editor]}")
        bench_runs "$editor" "$build" "$locale" "$file" "$runs" "$timeout" "${typing[@]}"
        ready[$name,$editor]=$bench_cell
        [ -n "$typed" ] && latency[$name,$editor]=$(typing_cell "$bench_note")
    done
done

# table CELLS: a Markdown table of the cases that have cells, one column for each editor.
table() {
    local -n cells=$1
    local entry name title editor line
    bench_header file
    for entry in "${cases[@]}"; do
        IFS='|' read -r name title _ _ <<< "$entry"
        [ -n "${cells[$name,${bench_editors[0]}]+set}" ] || continue
        line="| $title |"
        for editor in "${bench_editors[@]}"; do
            line+=" ${cells[$name,$editor]} |"
        done
        echo "$line"
    done
}

echo
echo "Ready to type: from the start until the window is shown and the process idle, median of"
echo "$runs runs, and the peak memory (VmHWM; MB = 10^6 bytes). $(nproc) CPUs, $(date -u +%F)."
echo
table ready
echo
echo "Typing at the end of the text (Ctrl+End, then $keys keys), from each key to the first"
echo "repaint it causes: median / 90th percentile / slowest, and the time Ctrl+End took."
echo
table latency
