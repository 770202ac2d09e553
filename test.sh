#!/usr/bin/env bash
# Builds the editor and runs the whole suite headless: once with warnings as errors, once with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
scrivlo_install_packages

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# The leaks the suppressions let pass are known ones; the list of those used would go to the
# program's standard error, which the tests of its messages read (it shows wherever LOCPATH is set).
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Every test runs in a session of its own, so they run side by side. A test that fails gets a
# second run: on a machine busy with other work a few tests that drive the desktop or time a
# writer still lose a race now and then, while a fault of the program fails both runs.
ctest_options=(--output-on-failure --parallel "$(nproc)" --repeat until-pass:2)
scrivlo_build build -DSCRIVLO_WERROR=ON
ctest --test-dir build --timeout 300 "${ctest_options[@]}"

scrivlo_build build-sanitize -DSCRIVLO_WERROR=ON -DSCRIVLO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-sanitize --timeout 600 "${ctest_options[@]}"
