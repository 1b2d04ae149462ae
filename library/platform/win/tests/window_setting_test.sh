#!/usr/bin/env bash
# The window test program under wine with one setting of the system changed,
# on the architecture's shared wine prefix:
#   code-page  the ANSI code page 1251 (wine run in a Russian locale, the
#              locale compiled into the state directory once)
#   dpi-144    a screen of 144 dots per inch (the prefix's LogPixels, put
#              back to 96 afterwards)
# Usage: window_setting_test.sh SETTING WINE_SH STATE TEST_EXE
# Exits with 77 (a skip) when the setting cannot be made here, or when the
# cases skipped because the system did not take it.
set -uo pipefail
setting=$1 wine_sh=$2 state=$3 test_exe=$4

logpixels() {
    bash "$wine_sh" run "$state" reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
        /t REG_DWORD /d "$1" /f >/dev/null
}

case $setting in
code-page)
    filter='CodePage1251.*'
    locale=$state/locale
    if [ ! -d "$locale/ru_RU.UTF-8" ]; then
        if ! command -v localedef >/dev/null || [ ! -e /usr/share/i18n/locales/ru_RU ]; then
            echo "SKIP: no ru_RU locale source to compile (install locales)"
            exit 77
        fi
        mkdir -p "$locale"
        localedef -i ru_RU -f UTF-8 "$locale/ru_RU.UTF-8" || {
            echo "SKIP: localedef could not compile ru_RU.UTF-8"
            exit 77
        }
    fi
    export LOCPATH=$locale LC_ALL=ru_RU.UTF-8
    ;;
dpi-144)
    filter='Window.At144Dpi*'
    logpixels 144 || exit
    trap 'logpixels 96' EXIT
    ;;
*)
    echo "usage: window_setting_test.sh code-page|dpi-144 WINE_SH STATE TEST_EXE" >&2
    exit 2
    ;;
esac

output=$(bash "$wine_sh" run "$state" "$test_exe" --gtest_filter="$filter")
status=$?
echo "$output"
[ "$status" -eq 0 ] || exit "$status"
if grep -q '^\[  SKIPPED \]' <<<"$output"; then exit 77; fi
grep -q '^\[  PASSED  \] [1-9]' <<<"$output" || { echo "FAIL: no case ran"; exit 1; }
