#!/usr/bin/env bash
# Builds the editor (installing missing packages first) and starts it in the caller's working
# folder with the caller's arguments, the files to open.
# Usage: run.sh [files...]
set -euo pipefail
checkout=$(cd "$(dirname "$0")" && pwd)
(
    cd "$checkout"
    source scripts/setup.sh
    scrivlo_install_packages
    # The program alone: the tests and benchmarks are built by test.sh when they are wanted.
    scrivlo_build build -- scrivlo
)
exec "$checkout/build/scrivlo" "$@"
