#!/usr/bin/env bash
# Builds the editor (installing missing packages first) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
scrivlo_install_packages
scrivlo_build build
exec build/scrivlo
