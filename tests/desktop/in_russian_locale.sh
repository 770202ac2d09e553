#!/usr/bin/env bash
# Runs a command as a user of a Russian system would: LANG and LC_ALL ru_RU.UTF-8. Where that
# locale is not installed, it is compiled into a temporary folder that the C library is told of.
# Usage: in_russian_locale.sh <command> [arguments...]
set -euo pipefail
locale=ru_RU.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! locale -a | grep -qix 'ru_RU\.utf-\?8'; then
    # localedef exits with 1 when it only has warnings; the check below decides.
    localedef -i ru_RU -f UTF-8 "$work/$locale" || true
    export LOCPATH=$work
fi
if [ "$(LC_ALL=$locale locale charmap 2>/dev/null)" != UTF-8 ]; then
    echo "FAIL: the locale $locale cannot be made (is the package locales installed?)"
    exit 1
fi

# LANGUAGE would come before the locale in the list of languages to translate into.
unset LANGUAGE
export LANG=$locale LC_ALL=$locale
"$@"
