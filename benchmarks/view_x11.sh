#!/usr/bin/env bash
# Prints how each editor answers once a large file is open: 200 Page Down sent at once, Page Down
# held at the keyboard's repeat rate, keys typed inside long lines, Delete after Select All, the
# CPU it uses left alone with a file open, and the time until its first window is on screen for
# files of 1 MiB to 3 GiB: Scrivlo, gvim and geany (installed now as root where missing), started
# the same way under one virtual X server, medians of a few runs.
# Usage: view_x11.sh [--runs N] [--idle S] [--huge] [BUILD]
#   --runs N     runs of each editor in each case (default 3)
#   --idle S     seconds of each idle measurement (default 60)
#   --huge       also a file of 3 GiB, where disk and memory allow
#   BUILD        the build folder (default build)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/x11_runs.sh"

runs=3
idle=60
huge=
build=build
arguments=("$@")
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --idle) idle=$2; shift 2 ;;
        --huge) huge=--huge; shift ;;
        -*) bench_usage "$0" ;;
        *) build=$1; shift ;;
    esac
done
build=$(realpath "$build")
bench_start "$0" "${arguments[@]}"
bench_editors=("${bench_editors[@]/bare}")
read -ra bench_editors <<< "${bench_editors[*]}"
bench_find_editor geany geany && bench_editors+=(geany)

files=$SCRIVLO_BENCH_WORK/files
sizes=(1 20 100)
if [ -n "$huge" ]; then
    if bench_room_for_huge "$files"; then
        sizes+=(3072)
    else
        huge=
    fi
fi
echo "Making the files in $files" >&2
"$here/make_text_files.py" "$files" $huge

# repeated N KEYS: the keys N times over, for a --before.
repeated() {
    local keys=() time
    for time in $(seq "$1"); do
        keys+=("$2")
    done
    echo "${keys[*]}"
}

# The middle of the line of 50 MiB: Ctrl+Left goes back a million units at a time through a run
# without white space in Scrivlo.
units=$(python3 -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8").read()))' \
    "$files/no-spaces-50.txt")
to_middle="ctrl+End $(repeated $(( units / 2 / 1048576 )) ctrl+Left)"
inside_long_line="ctrl+Home $(repeated 10 Down)"

# settle_cell EDITOR FILE BEFORE BURST COUNT [PROBE OPTIONS...]: the median over the runs of the
# time from the keys of BURST sent COUNT times at once to the last repaint they caused, and of the
# time until the editor was idle again.
settle_cell() {
    local editor=$1 file=$2 before=$3 burst=$4 count=$5 run settled=() busy=() note
    shift 5
    for run in $(seq "$runs"); do
        echo "${file##*/}: $editor, $count x $burst, run $run of $runs" >&2
        bench_probe "$editor" "$build" ru_RU.UTF-8 "$file" --timeout 60 "$@" --before "$before" \
            --burst "$burst" --count "$count"
        note=$(bench_failure 60)
        if [ -n "$note" ] || [ -z "${bench_figures[busy_ms]:-}" ]; then
            echo "${note:-still busy 120 s after the keys}"
            return
        fi
        settled+=("${bench_figures[settled_ms]:-0}")
        busy+=("${bench_figures[busy_ms]}")
    done
    echo "$(bench_duration "$(bench_median "${settled[@]}")"), idle at" \
        "$(bench_duration "$(bench_median "${busy[@]}")")"
}

# typing_cell EDITOR FILE BEFORE: key to pixels for 50 keys typed after BEFORE, in one run.
typing_cell() {
    local editor=$1 file=$2 before=$3 note
    echo "${file##*/}: $editor, typing" >&2
    bench_probe "$editor" "$build" ru_RU.UTF-8 "$file" --timeout 60 --before "$before" --keys 50
    note=$(bench_failure 60)
    if [ -n "$note" ]; then
        echo "$note"
    elif [ "${bench_figures[keys_answered]:-0}" -eq 0 ]; then
        echo "none of ${bench_figures[keys_sent]:-0} keys answered within 5 s"
    else
        echo "${bench_figures[key_median_ms]} / ${bench_figures[key_p90_ms]} /" \
            "${bench_figures[key_max_ms]} ms"
    fi
}

# idle_cell EDITOR FILE: the median over the runs of the CPU time used while left alone with the
# file open and the keyboard focus.
idle_cell() {
    local editor=$1 file=$2 run used=() note
    for run in $(seq "$runs"); do
        echo "${file##*/}: $editor, $idle s idle, run $run of $runs" >&2
        bench_probe "$editor" "$build" ru_RU.UTF-8 "$file" --timeout 60 --idle "$idle"
        note=$(bench_failure 60)
        if [ -n "$note" ]; then
            echo "$note"
            return
        fi
        used+=("${bench_figures[idle_cpu_ms]}")
    done
    echo "$(bench_median "${used[@]}") ms"
}

# gvim has no Select All or Delete of a selection in Normal mode: it marks the lines from the
# first to the last and deletes them; typed into, it is in Insert mode.
declare -A top=([scrivlo]=ctrl+Home [gvim]=ctrl+Home [geany]=ctrl+Home)
declare -A select_all=([scrivlo]=ctrl+a [gvim]="g g shift+v shift+g" [geany]=ctrl+a)
declare -A delete=([scrivlo]=Delete [gvim]=d [geany]=Delete)
declare -A insert=([scrivlo]="" [gvim]=i [geany]="")
# Pages are turned in a view as large as the editor gives: Scrivlo's document window, which
# opens small inside the main window, is maximised by a double click on its title bar (below the
# menu and the tool bar); gvim (660 x 480) and geany (900 x 600) show their text as they start.
declare -A page_view=([scrivlo]="--double-click 100,59" [gvim]="" [geany]="")

# held_cell EDITOR FILE BEFORE KEY: each press to its first repaint for 100 presses of KEY at 30 a
# second, as a held key repeats, in one run.
held_cell() {
    local editor=$1 file=$2 before=$3 key=$4 note
    shift 4
    echo "${file##*/}: $editor, $key held" >&2
    bench_probe "$editor" "$build" ru_RU.UTF-8 "$file" --timeout 60 "$@" --before "$before" \
        --held "$key" --count 100 --rate 30
    note=$(bench_failure 60)
    if [ -n "$note" ]; then
        echo "$note"
    elif [ "${bench_figures[presses_answered]:-0}" -eq 0 ]; then
        echo "none of ${bench_figures[presses_sent]:-0} presses answered before the next"
    else
        echo "${bench_figures[press_median_ms]} / ${bench_figures[press_p90_ms]} /" \
            "${bench_figures[press_max_ms]} ms (${bench_figures[presses_answered]} of" \
            "${bench_figures[presses_sent]})"
    fi
}

declare -A page_turns page_held inside_line middle_line deleting idling first_window
for editor in "${bench_editors[@]}"; do
    page_turns[$editor]=$(settle_cell "$editor" "$files/utf8-100.txt" "${top[$editor]}" Next 200 \
        ${page_view[$editor]})
    page_held[$editor]=$(held_cell "$editor" "$files/utf8-100.txt" "${top[$editor]}" Next \
        ${page_view[$editor]})
    deleting[$editor]=$(settle_cell "$editor" "$files/utf8-100.txt" "${select_all[$editor]}" \
        "${delete[$editor]}" 1)
    inside_line[$editor]=$(typing_cell "$editor" "$files/long-lines-20.txt" \
        "$inside_long_line ${insert[$editor]}")
    # gvim takes 14 s to open the line of 50 MiB and then answers no key at its end within 5 s
    # (ready_x11.sh): its middle is not measured.
    middle_line[$editor]="-"
    [ "$editor" = gvim ] || middle_line[$editor]=$(typing_cell "$editor" \
        "$files/no-spaces-50.txt" "$to_middle")

    idling[$editor]=$(idle_cell "$editor" "$files/utf8-100.txt")

    for size in "${sizes[@]}"; do
        bench_limit=()
        [ "$size" = 3072 ] && bench_limit=(prlimit --as=$(( $(awk \
            '/^MemAvailable:/ { print $2 }' /proc/meminfo) * 512 )))
        shown=()
        for run in $(seq "$runs"); do
            echo "utf8-$size.txt: $editor, first window, run $run of $runs" >&2
            bench_probe "$editor" "$build" ru_RU.UTF-8 "$files/utf8-$size.txt" --timeout 120
            [ -n "${bench_figures[shown_ms]:-}" ] || break
            shown+=("${bench_figures[shown_ms]}")
        done
        first_window[$size,$editor]=$(bench_failure 120)
        [ ${#shown[@]} -eq 0 ] || first_window[$size,$editor]=$(bench_seconds \
            "$(bench_median "${shown[@]}")")
        bench_limit=()
    done
done

# row TITLE CELLS: a row of the table, one cell for each editor.
row() {
    local -n cells=$2
    local line="| $1 |" editor
    for editor in "${bench_editors[@]}"; do
        line+=" ${cells[$editor]} |"
    done
    echo "$line"
}

echo
echo "After the file is open: the time from the keys sent to the last repaint they caused and to"
echo "the editor idle again (median of $runs runs); for Page Down held, each press to its first"
echo "repaint, median / 90th percentile / slowest, and how many presses were answered before the"
echo "next; key to pixels over 50 keys typed, median / 90th percentile / slowest; the CPU time"
echo "over $idle s left alone with the keyboard focus (median of $runs runs)."
echo "$(nproc) CPUs, $(date -u +%F)."
echo
bench_header "with a file open"
row "200 Page Down at once, 100 MiB" page_turns
row "Page Down held, 30 a second, 100 MiB" page_held
row "Delete after Select All, 100 MiB" deleting
row "a key inside a line of 100 KiB" inside_line
row "a key in the middle of one line of 50 MiB" middle_line
row "CPU over $idle s idle, 100 MiB" idling
echo
echo "From the start until the first window is drawn into, median of $runs runs."
echo
bench_header "file"
for size in "${sizes[@]}"; do
    declare -A window_cells=()
    for editor in "${bench_editors[@]}"; do
        window_cells[$editor]=${first_window[$size,$editor]}
    done
    title="$size MiB"
    [ "$size" = 3072 ] && title="3 GiB"
    row "$title, UTF-8" window_cells
done
