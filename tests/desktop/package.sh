#!/usr/bin/env bash
# Builds the Debian package with CPack and checks its control fields and file list, then what is
# asked for:
#   check    Debian's checker (lintian, pedantic) and the AppStream validator find nothing to
#            report on the package, and the desktop accepts its menu entry;
#   install  where CI asks for it (CI=true) and the test runs as root, the package is installed
#            system-wide with apt-get, the installed program is started in a desktop session of
#            its own and closed, and the package is purged again, leaving the installed packages
#            as they were. On a person's machine it leaves the system alone.
# Usage: package.sh <cpack> <build folder> <version> <check | install>
set -euo pipefail
cpack=$1
build=$(realpath "$2")
version=$3
what=$4
# shellcheck source=tests/desktop/expected_files.sh
source "$(dirname "$0")/expected_files.sh"
skipped=77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt-get reads a local package as an unprivileged user.
chmod 755 "$work"

(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; echo "FAIL: cpack failed"; exit 1; }
package=$work/out/scrivlo_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || { ls "$work/out"; echo "FAIL: no package $(basename "$package")"; exit 1; }
chmod 644 "$package"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
field() { dpkg-deb -f "$package" "$1"; }

[ "$(field Package)" = scrivlo ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "version is '$(field Version)', not $version"
[ "$(field Section)" = editors ] || fail "section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
depends=$(field Depends)
# Computed by dpkg-shlibdeps from the libraries the program links.
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6 'libstdc\+\+6'; do
    [[ ", $depends," =~ ,\ ${library}[\ ,] ]] || fail "Depends does not name $library: $depends"
done
recommends=$(field Recommends)
for extra in qt6-translations-l10n qt6-wayland; do
    [[ ", $recommends," =~ ,\ ${extra}[\ ,] ]] || fail "Recommends does not name $extra: $recommends"
done

listed=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' |
    LC_ALL=C sort)
if [ "$listed" != "$(expected_files)" ]; then
    fail "the package's files differ from the expected ones (< package, > expected):"
    diff <(echo "$listed") <(expected_files) || true
fi
[ "$failures" -eq 0 ] || { dpkg-deb -I "$package"; exit 1; }
echo "PASS: the package $(basename "$package") has its fields, dependencies and files"

if [ "$what" = check ]; then
    for tool in lintian appstreamcli desktop-file-validate; do
        command -v $tool >/dev/null ||
            { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
    done
    # Every tag counts, pedantic ones included; lintian's own note that it runs as root is none.
    # Both tools report in one language, whatever the caller's locale.
    report=$(LC_ALL=C.UTF-8 lintian --pedantic "$package" 2>&1 |
        grep -vx 'running with root privileges is not recommended!' || true)
    [ -z "$report" ] || fail "lintian reports:"$'\n'"$report"

    dpkg-deb -x "$package" "$work/root"
    # The screenshot's address is not fetched: a test reaches no network.
    appstream=$(LC_ALL=C.UTF-8 appstreamcli validate-tree --pedantic --no-net "$work/root" 2>&1) ||
        fail "appstreamcli rejects the package's AppStream entry"
    # It checks each entry with the desktop entry it names, and says no more than that all is
    # well when it finds nothing, pedantic hints included.
    [ "$(grep -v '^$' <<<"$appstream")" = "✔ Validation was successful." ] ||
        fail "appstreamcli reports:"$'\n'"$appstream"
    for entry in "$work"/root/usr/share/applications/*.desktop; do
        entryReport=$(desktop-file-validate "$entry" 2>&1) ||
            fail "desktop-file-validate rejects $entry"
        [ -z "$entryReport" ] || fail "desktop-file-validate reports: $entryReport"
    done
    [ "$failures" -eq 0 ] || exit 1
    echo "PASS: lintian, appstreamcli and desktop-file-validate report nothing on the package"
    exit 0
fi

if [ "${CI:-}" != true ]; then
    echo "SKIP: installing the package is left to CI (CI=true); this system stays as it is"
    exit $skipped
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: not root, so the package is not installed and started on this machine"
    exit $skipped
fi

# One installation at a time on this machine, whichever build folder it comes from.
exec 9>/tmp/scrivlo-package-test.lock
flock -w 900 9 || { echo "FAIL: another package test holds the lock"; exit 1; }
if dpkg-query -W -f='${db:Status-Abbrev}' scrivlo 2>/dev/null | grep -q '^ii'; then
    echo "SKIP: scrivlo is installed on this machine already; the test leaves it alone"
    exit $skipped
fi

installedPackages() {
    dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" { print $2 }' |
        LC_ALL=C sort
}
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q)
# What the installation added, the package and the dependencies it brought in; only these are
# removed again, whatever else is installed meanwhile.
added=
restore() {
    local leftovers=$added
    dpkg-query -W scrivlo >/dev/null 2>&1 && leftovers+=" scrivlo"
    [ -n "$leftovers" ] || return 0
    # shellcheck disable=SC2086 # one package name a word
    "${apt[@]}" purge $leftovers >"$work/purge.log" 2>&1 || cat "$work/purge.log"
}
trap 'restore; rm -rf "$work"' EXIT

installedPackages >"$work/before"
installed=true
"${apt[@]}" install --no-install-recommends "$package" >"$work/install.log" 2>&1 || installed=false
added=$(comm -13 "$work/before" <(installedPackages) | tr '\n' ' ')
$installed || { cat "$work/install.log"; echo "FAIL: apt-get install failed"; exit 1; }
[ -x /usr/bin/scrivlo ] || { echo "FAIL: /usr/bin/scrivlo was not installed"; exit 1; }

mkdir -p "$work/folder"
unset QT_QPA_PLATFORM
cat >"$work/session.sh" <<SESSION
set -euo pipefail
cd "$work/folder"
/usr/bin/scrivlo &
pid=\$!
if ! window=\$(timeout 60 xdotool search --sync --onlyvisible --name '^Notavo\$' | head -n 1) ||
        [ -z "\$window" ]; then
    echo "no window titled Notavo"
    kill \$pid
    exit 1
fi
xdotool windowfocus --sync "\$window"
xdotool key Escape
set +e
if ! timeout 30 tail --pid=\$pid -f /dev/null; then
    echo "still running after Escape"
    kill \$pid
fi
wait \$pid
echo "exit code \$?"
SESSION
output=$("$(dirname "$0")/../in_fresh_session.sh" --x11 bash "$work/session.sh" 2>&1) || true
echo "$output"
grep -qx "exit code 0" <<<"$output" ||
    { echo "FAIL: the installed program did not start and end with exit code 0"; exit 1; }

restore
trap 'rm -rf "$work"' EXIT
[ ! -e /usr/bin/scrivlo ] || { echo "FAIL: /usr/bin/scrivlo is left after removal"; exit 1; }
left=$(comm -12 <(tr ' ' '\n' <<<"$added" | LC_ALL=C sort) <(installedPackages))
[ -z "$left" ] || { echo "FAIL: still installed after removal: $left"; exit 1; }
echo "PASS: installed with apt-get, started from /usr/bin/scrivlo, ended by Escape, removed"
