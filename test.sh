#!/usr/bin/env bash
# Builds the editor and runs the whole suite headless: once with warnings as errors, once with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
scrivlo_install_packages

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

scrivlo_build build -DSCRIVLO_WERROR=ON
ctest --test-dir build --output-on-failure --timeout 300

scrivlo_build build-sanitize -DSCRIVLO_WERROR=ON -DSCRIVLO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-sanitize --output-on-failure --timeout 600
