# Shared by ready_x11.sh and startup_x11.sh: one session of a desktop for all the editors measured
# (a virtual X server, a private session bus with its accessibility bus, a temporary home), the
# editors started the same way, and the figures of their runs. Sourced, not run.

# The editors compared, in the order of the tables' columns.
bench_editors=(scrivlo bare gvim)
declare -A bench_editor_title=([scrivlo]=Scrivlo [bare]="bare QPlainTextEdit" [gvim]=gvim
    [geany]=geany)

# bench_usage SCRIPT: prints the script's opening comment and exits.
bench_usage() {
    sed -n '2,/^set /p' "$1" | sed '$d; s/^# \?//' >&2
    exit 2
}

# bench_start SCRIPT [ARGUMENTS...]: gvim found, then the script run again inside the session,
# which is made ready for the first editor (see below).
bench_start() {
    bench_find_gvim
    bench_enter_session "$@"
    bench_prepare_session
}

# bench_find_editor COMMAND PACKAGE: whether the editor is there, or installed now as root; else
# says that its column is left out.
bench_find_editor() {
    command -v "$1" > /dev/null && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing $2 to time $1 the same way" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$2" \
            > /dev/null && return 0
    fi
    echo "Note: no $1 (package $2, not installed and not root): its column is left out" >&2
    return 1
}

# bench_find_gvim: gvim is there, or installed now as root; else its column is left out.
bench_find_gvim() {
    bench_find_editor gvim vim-gtk3 || bench_editors=(scrivlo bare)
}

# bench_enter_session SCRIPT [ARGUMENTS...]: runs the script again inside the session and exits
# with its status; inside the session it returns at once. The session's folder is
# $SCRIVLO_BENCH_WORK, with the files to open in its files/ folder.
bench_enter_session() {
    if [ -n "${SCRIVLO_BENCH_WORK:-}" ]; then
        # The figures go to fd 3, the real standard output; the session's services write theirs
        # to standard error with the progress messages.
        exec 1>&3 3>&-
        return 0
    fi
    local work status=0
    work=$(mktemp -d)
    mkdir -p "$work/home" "$work/runtime" "$work/files" "$work/locales"
    chmod 700 "$work/runtime"
    (
        unset QT_QPA_PLATFORM LANGUAGE
        export SCRIVLO_BENCH_WORK=$work HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
        dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 3>&1 1>&2
    ) || status=$?
    rm -rf "$work"
    exit "$status"
}

# bench_prepare_session: the accessibility bus is running, as on a desktop, before the first
# editor starts; ru_RU.UTF-8 and ru_RU.CP1251 can be used, compiled into the session's folder
# where the system lacks one (the editors take the code page from the locale).
bench_prepare_session() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        > /dev/null

    local charset missing=0
    for charset in UTF-8 CP1251; do
        [ "$(LC_ALL=ru_RU.$charset locale charmap 2>/dev/null)" = "$charset" ] || missing=1
    done
    [ "$missing" -eq 0 ] && return 0
    # With LOCPATH set the system's locales are no longer found: both are compiled then.
    for charset in UTF-8 CP1251; do
        # localedef exits with 1 when it only has warnings; the check below decides.
        localedef -i ru_RU -f "$charset" "$SCRIVLO_BENCH_WORK/locales/ru_RU.$charset" || true
    done
    export LOCPATH=$SCRIVLO_BENCH_WORK/locales
    for charset in UTF-8 CP1251; do
        if [ "$(LC_ALL=ru_RU.$charset locale charmap 2>/dev/null)" != "$charset" ]; then
            echo "error: the locale ru_RU.$charset cannot be made (is the package locales" \
                "installed?)" >&2
            return 1
        fi
    done
}

# bench_room_for_huge FOLDER: whether there is disk in FOLDER and memory for the file of 3 GiB
# (else says why it is left out).
bench_room_for_huge() {
    local need_kib=$(( (3072 + 512) * 1024 )) free_kib available_kib
    free_kib=$(df -k --output=avail "$1" | tail -n 1)
    available_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
    if [ "$free_kib" -lt "$need_kib" ] || [ "$available_kib" -lt $(( 2 * need_kib )) ]; then
        echo "Note: the 3 GiB file is left out: $(( free_kib / 1024 )) MiB of disk and" \
            "$(( available_kib / 1024 )) MiB of memory free, 3.5 and 7 GiB needed" >&2
        return 1
    fi
}

# bench_command EDITOR BUILD [FILE]: the command that starts the editor, in bench_command_line.
bench_command() {
    case $1 in
        scrivlo) bench_command_line=("$2/scrivlo") ;;
        bare) bench_command_line=("$2/benchmarks/bare_plaintext") ;;
        # -f: in the foreground, so that the process watched is the editor's.
        gvim) bench_command_line=(gvim -f) ;;
        # -i: an instance of its own, not a message to one already running.
        geany) bench_command_line=(geany -i) ;;
    esac
    [ $# -ge 3 ] && bench_command_line+=("$3")
    return 0
}

# bench_probe EDITOR BUILD LOCALE FILE|"" [PROBE OPTIONS...]: one run of the editor under
# ready_probe, itself under the command in bench_limit if any; its figures are left in the array
# bench_figures (name -> value), the editor's messages go to standard error.
bench_probe() {
    local editor=$1 build=$2 locale=$3 file=$4 name value
    shift 4
    local options=("$@")
    bench_command "$editor" "$build" ${file:+"$file"}
    [ -n "$file" ] && options+=(--file "$file")
    bench_figures=()
    while read -r name value; do
        bench_figures[$name]=$value
    done < <(LANG=$locale LC_ALL=$locale "${bench_limit[@]}" "$build/benchmarks/ready_probe" \
        "${options[@]}" -- "${bench_command_line[@]}")
    # gvim keeps a swap file beside the file; a stale one would stop the next run with a question.
    [ -n "$file" ] && rm -f "$(dirname "$file")"/.*.sw?
    return 0
}
declare -A bench_figures
bench_limit=()

# bench_median VALUES...: the middle value (the mean of the two in the middle for an even count).
bench_median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
        END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_runs EDITOR BUILD LOCALE FILE|"" RUNS TIMEOUT [OPTIONS OF THE LAST RUN...]: up to RUNS
# runs, stopping at the first that gives no figures. Leaves in bench_note what went wrong or why
# the figures mean less than they seem ("" if nothing), in bench_cell the note and the medians of
# the time until ready and of the peak memory, and in bench_figures the last run's figures.
bench_runs() {
    local editor=$1 build=$2 locale=$3 file=$4 runs=$5 timeout=$6 run size=0 shown=${4##*/}
    shift 6
    local times=() peaks=() options
    [ -n "$file" ] && size=$(stat -c %s "$file")
    bench_note=
    for run in $(seq "$runs"); do
        options=(--timeout "$timeout")
        [ "$run" -eq "$runs" ] && options+=("$@")
        echo "${shown:-no file}: $editor, run $run of $runs" >&2
        bench_probe "$editor" "$build" "$locale" "$file" "${options[@]}"
        bench_note=$(bench_failure "$timeout")
        [ -n "$bench_note" ] && break
        if [ -n "$file" ] && [ "${bench_figures[file_opened]}" != 1 ]; then
            bench_note="ignored its file (never opened it), an empty window"
        elif [ "${bench_figures[read_bytes]}" -lt "$size" ]; then
            bench_note="read $(( bench_figures[read_bytes] / 1048576 )) of $(( size / 1048576 )) MiB"
        fi
        times+=("${bench_figures[ready_ms]}")
        peaks+=("${bench_figures[peak_kib]}")
    done
    bench_cell=$bench_note
    [ ${#times[@]} -gt 0 ] && bench_cell="${bench_note:+$bench_note: }$(bench_seconds \
        "$(bench_median "${times[@]}")"), $(bench_mb "$(bench_median "${peaks[@]}")")"
    return 0
}

# bench_header FIRST: the head of a Markdown table, one column for each editor after the first.
bench_header() {
    local line="| $1 |" editor
    for editor in "${bench_editors[@]}"; do
        line+=" ${bench_editor_title[$editor]} |"
    done
    echo "$line"
    sed 's/[^|]\+/---/g' <<< "$line"
}

# bench_failure TIMEOUT: why the last run gave no figures ("" when it did).
bench_failure() {
    case ${bench_figures[status]:-none} in
        ready) ;;
        no-window) echo "no window after $1 s" ;;
        busy) echo "not idle after $1 s" ;;
        ended) echo "ended (exit ${bench_figures[exit]:-?})" ;;
        *) echo "no figures (the probe's message is on standard error)" ;;
    esac
}

# bench_seconds MS, bench_mb KIB: 1.23 s; 154 MB (10^6 bytes). bench_duration MS: in seconds
# from 1 s on, below that 12.3 ms, so that a short time does not read as 0.00 s.
bench_seconds() { awk -v ms="$1" 'BEGIN { printf "%.2f s", ms / 1000 }'; }
bench_duration() {
    awk -v ms="$1" 'BEGIN { if (ms < 1000) printf "%.1f ms", ms; else printf "%.2f s", ms / 1000 }'
}
bench_mb() { awk -v kib="$1" 'BEGIN { printf "%.0f MB", kib * 1024 / 1e6 }'; }
