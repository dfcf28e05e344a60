# Shared by the scripts that run the Windows build under Wine (wine.sh,
# e2e_wine.sh), sourced by them.

# Of Wine's own messages only the loader's errors (a DLL a program needs and
# does not find), and what programs write with OutputDebugString, which Wine
# logs in its exception channel: Qt's warnings go there when a program has no
# console, a missing platform plug-in among them.
export WINEDEBUG=-all,err+module,warn+seh
# No desktop integration: no menu entries, file associations or Mono and
# Gecko installers for a throwaway prefix.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

# Prints the command that runs a Windows program.
wine_command()
{
    if command -v wine >/dev/null; then
        echo wine
    elif command -v wine64 >/dev/null; then
        echo wine64
    else
        echo "Wine is not installed (Debian packages wine, wine64)" >&2
        return 1
    fi
}

# Wine turns Windows file names into Unix ones in the character set of the
# locale it runs under (LC_CTYPE). The tests' folders hold letters outside
# ASCII, which only UTF-8 carries; a caller with no locale at all, or with
# one this machine has not generated, would leave Wine with ASCII. Then
# C.UTF-8, which Debian always has, takes its place; a caller's UTF-8 locale
# stays, and with it the Windows locale Wine takes from it.
wine_use_utf8()
{
    if [[ $(locale charmap 2>/dev/null) != UTF-8 ]]; then
        export LC_ALL=C.UTF-8
    fi
}

# Prints, from the output file $1 of a program run under Wine, what says why
# it could not start: Wine's loader errors and Qt's words on its platform
# plug-in, without their thread numbers.
wine_start_trouble()
{
    grep -a -E ':err:module:|OutputDebugString[AW] "(qt\.qpa\.plugin|This application failed to start)' -- "$1" |
        sed -E 's/^[0-9a-f]+://'
}

# True when the output file $1 of a Qt program run under Wine shows that Qt
# found no platform plug-in: Qt then shows its own error box and ends.
wine_qt_without_platform()
{
    grep -a -q -E 'OutputDebugString[AW] "qt\.qpa\.plugin: Could not (find|load) the Qt platform plugin' -- "$1"
}
