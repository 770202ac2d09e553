#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: the program, a menu
# entry that the desktop accepts and that names the installed program and icon, and the icon as
# a PNG picture in every size of the icon theme.
# Usage: install_tree.sh <cmake> <build folder>
set -euo pipefail
cmake=$1
build=$(realpath "$2")
# shellcheck source=tests/desktop/expected_files.sh
source "$(dirname "$0")/expected_files.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }

installed=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
if [ "$installed" != "$(expected_files)" ]; then
    fail "the installed files differ from the expected ones (< installed, > expected):"
    diff <(echo "$installed") <(expected_files) || true
fi
[ -x "$prefix/bin/scrivlo" ] || fail "bin/scrivlo is not an executable file"

entry=$prefix/share/applications/io.github.scrivlo.scrivlo.desktop
if [ -f "$entry" ]; then
    # Hints and warnings count as failures too: the entry should be clean.
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the entry"
    [ -z "$report" ] || fail "desktop-file-validate reports: $report"

    key() { sed -n "s/^$1=//p" "$entry"; }
    exec_line=$(key Exec)
    # The program opens the files it is given, each in a window of its own; a file manager
    # passes them as local paths, after "--" so that a name starting with a dash is a file too.
    [ "${exec_line#* }" = '-- %F' ] || fail "Exec does not pass the files as -- %F: $exec_line"
    program=${exec_line%% *}
    [ -x "$prefix/bin/$program" ] || fail "Exec names '$program', which is not in bin/"

    icon=$(key Icon)
    for size in "${icon_sizes[@]}"; do
        picture=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
        if [ ! -f "$picture" ]; then
            fail "no ${size}x${size} picture for the icon '$icon'"
            continue
        fi
        kind=$(file -b "$picture")
        [[ "$kind" == "PNG image data, $size x $size,"* ]] ||
            fail "$picture is not a $size x $size PNG picture: $kind"
    done
fi

[ "$failures" -eq 0 ] || exit 1
echo "PASS: the install tree holds the program, its menu entry and its icon"
