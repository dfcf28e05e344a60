#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, in a prefix of their own.
#
#   wine.sh create <prefix> <home>          makes a fresh prefix, whose user
#                                           folders (Documents among them) lie
#                                           in <home>
#   wine.sh remove <prefix>                 ends its Wine server, removes it
#   wine.sh qtest <prefix> <home> <program> [<argument>...]
#                                           runs a QtTest program there and
#                                           prints its report
#
# The prefix fixes Documents when it is made (a link to the HOME of that
# moment), so every run uses the same <home>.
set -u

(($# >= 2)) || { echo "usage: $0 create|remove|qtest <prefix> ..." >&2; exit 2; }
command=$1
prefix=$2
shift 2

export WINEPREFIX=$prefix
. "$(dirname -- "${BASH_SOURCE[0]}")/wine_lib.sh"
wine_use_utf8

case $command in
create)
    (($# == 1)) || { echo "usage: $0 create <prefix> <home>" >&2; exit 2; }
    home=$1
    wine=$(wine_command) || exit 1
    wineserver -k >/dev/null 2>&1
    rm -rf -- "$prefix" "$home" || exit 1
    mkdir -p -- "$(dirname -- "$prefix")" "$home" || exit 1
    # wineboot leaves its server running; it must not hold CTest's output.
    HOME=$home wineboot -i </dev/null >"$prefix.log" 2>&1 || {
        cat "$prefix.log" >&2
        exit 1
    }
    HOME=$home wineserver -w </dev/null >/dev/null 2>&1
    [[ -d $prefix/drive_c ]] || { echo "wine.sh: no prefix made at $prefix" >&2; exit 1; }
    echo "Wine prefix $prefix, user folders in \"$home\" ($("$wine" --version))"
    ;;
remove)
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    rm -rf -- "$prefix" "$prefix.log"
    ;;
qtest)
    (($# >= 2)) || { echo "usage: $0 qtest <prefix> <home> <program> [<argument>...]" >&2; exit 2; }
    home=$1
    program=$2
    shift 2
    wine=$(wine_command) || exit 1
    [[ -d $prefix/drive_c ]] || { echo "wine.sh: no Wine prefix at $prefix" >&2; exit 1; }
    report=$(mktemp "${TMPDIR:-/tmp}/tolma-qtest.XXXXXX") || exit 1
    output=$(mktemp "${TMPDIR:-/tmp}/tolma-qtest-output.XXXXXX") || exit 1
    trap 'rm -f -- "$report" "$output"' EXIT
    # Wine passes no QT_* variable on to Windows programs: the platform is
    # chosen on the command line. The tests need no display, and with one
    # a program that cannot start would wait on an error box there.
    HOME=$home env -u DISPLAY -u WAYLAND_DISPLAY \
        "$wine" "$program" -platform offscreen "$@" -o "$report,txt" </dev/null >"$output" 2>&1 &
    pid=$!
    # CTest ends a test that runs too long: take the Windows program with it.
    trap 'kill "$pid" 2>/dev/null; rm -f -- "$report" "$output"; exit 1' TERM INT
    wait "$pid"
    status=$?
    cat -- "$report"
    trouble=$(wine_start_trouble "$output")
    if [[ ! -s $report ]]; then
        if [[ -n $trouble ]]; then
            echo "wine.sh: $program did not start (exit status $status):"
            echo "$trouble"
        else
            echo "wine.sh: $program wrote no report (exit status $status); its output under Wine:"
            tail -n 40 -- "$output"
        fi
        ((status != 0)) || status=1
    elif ((status != 0)) && [[ -n $trouble ]]; then
        echo "wine.sh: Wine reported for $program:"
        echo "$trouble"
    fi
    exit "$status"
    ;;
*)
    echo "wine.sh: unknown command $command" >&2
    exit 2
    ;;
esac
