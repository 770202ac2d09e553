#!/usr/bin/env bash
# Runs the built program as a terminal would, with no display of any kind: --help and --version
# answer on standard output, an unknown option on standard error, each with its exit status and
# without starting the toolkit, which would end the process for want of a display.
# Usage: command_line.sh <scrivlo> <version>
set -euo pipefail
program=$(realpath "$1")
version=$2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run <expected status> <arguments...>: the program's output in $work/out and $work/err.
run() {
    local expected=$1
    shift
    local status=0
    timeout 20 "$program" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq "$expected" ] ||
        fail "scrivlo $* exits with $status, not $expected; it wrote: $(cat "$work/err")"
}
expect() {
    local stream=$1
    local arguments=$2
    local expected=$3
    [ "$(cat "$work/$stream")" = "$expected" ] ||
        fail "scrivlo $arguments wrote to std$stream:"$'\n'"$(cat "$work/$stream")"
}

for help in --help -h 'a.txt -reverse --help'; do
    # shellcheck disable=SC2086 # the arguments are split on purpose
    run 0 $help
    head -n 1 "$work/out" | grep -qx 'Usage: scrivlo \[OPTION\]\.\.\. \[--\] \[FILE\]\.\.\.' ||
        fail "scrivlo $help printed no usage line first: $(head -n 1 "$work/out")"
    for option in --help --version --; do
        grep -qe "^  .*$option " "$work/out" || fail "the usage does not explain $option"
    done
    expect err "$help" ''
done

for option in --version -v; do
    run 0 $option
    expect out $option "Scrivlo $version"
    expect err $option ''
done

hint="Try 'scrivlo --help' for more information."
run 1 a.txt -x b.txt
expect out '-x' ''
expect err '-x' "scrivlo: unknown option -x"$'\n'"$hint"
run 1 --style
expect err '--style' "scrivlo: option --style needs a value"$'\n'"$hint"
# A mistake quotes the argument with its own bytes, also those that are no text in the locale.
run 1 -caf$'\351'
expect err '-caf\351' "scrivlo: unknown option -caf"$'\351\n'"$hint"

# An answer that cannot be written is a failure too, and says why.
status=0
timeout 20 "$program" --version >/dev/full 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "scrivlo --version >/dev/full exits with $status, not 1"
grep -qx 'scrivlo: write error: .*' "$work/err" || fail "no write error reported: $(cat "$work/err")"

# Neither an answer nor a mistake may leave anything behind in the working folder.
left=$(ls -A "$work" | grep -vx -e out -e err || true)
[ -z "$left" ] || fail "files were written: $left"

[ "$failures" -eq 0 ] || exit 1
echo "PASS: --help, --version and an unknown option are answered without a display"
