#!/usr/bin/env bash
# Checks that every C++ file of the project follows .clang-format.
# Usage: check_format.sh <source folder>
set -euo pipefail
cd "$1"
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files follow .clang-format"
