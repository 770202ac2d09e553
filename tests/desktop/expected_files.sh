# shellcheck shell=bash
# What an installation holds, relative to its prefix, one path a line, sorted. Sourced by the
# tests of the install tree and of the package.

icon_sizes=(16 32 48 64 128 256)

expected_files() {
    {
        echo bin/scrivlo
        echo share/applications/io.github.scrivlo.scrivlo.desktop
        echo share/doc/scrivlo/changelog.gz
        echo share/doc/scrivlo/copyright
        echo share/doc/scrivlo/pictures.md
        echo share/man/man1/scrivlo.1.gz
        echo share/metainfo/io.github.scrivlo.scrivlo.metainfo.xml
        local size
        for size in "${icon_sizes[@]}"; do
            echo "share/icons/hicolor/${size}x${size}/apps/scrivlo.png"
        done
    } | LC_ALL=C sort
}
