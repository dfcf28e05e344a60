#!/usr/bin/env bash
# Grabs the launcher's window in Chinese and in English for the README:
# docs/screenshot-zh.png and docs/screenshot-en.png. Builds nothing.
#
# usage: tools/screenshots.sh [launcher]      (default: build/Tolma)
#
# Needs the Debian packages xvfb, xdotool and imagemagick (for import), and
# fonts-wqy-microhei for the Chinese texts.

set -u

root=$(cd "$(dirname "$0")/.." && pwd)
launcher=$(readlink -f -- "${1:-$root/build/Tolma}")
docs=$root/docs

die() { echo "screenshots: $*" >&2; exit 1; }

[[ -x $launcher ]] || die "no launcher at $launcher; build it first (./run.sh or cmake --build build)"
for tool in Xvfb:xvfb xdotool:xdotool import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || die "${tool%%:*} is missing: apt-get install ${tool##*:}"
done
fc-list 2>/dev/null | grep -qi 'WenQuanYi Micro Hei' ||
    echo "screenshots: fonts-wqy-microhei is not installed; the Chinese texts may show as boxes" >&2

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolma-shots.XXXXXX") || die "cannot create a temporary folder"
xvfb_pid=
launcher_pid=

stop()
{
    local pid=$1
    [[ -n $pid ]] || return 0
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

cleanup()
{
    stop "$launcher_pid"
    stop "$xvfb_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# shoot <locale> <png>
shoot()
{
    local locale=$1 png=$2 display win i previous= current
    local home="$tmp/$locale/home"
    mkdir -p "$home" "$tmp/$locale/runtime" && chmod 700 "$tmp/$locale/runtime"

    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$tmp/$locale/display" >"$tmp/$locale/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for ((i = 0; i < 100; i++)); do
        display=$(head -n 1 "$tmp/$locale/display" 2>/dev/null)
        [[ $display =~ ^[0-9]+$ ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ $display =~ ^[0-9]+$ ]] || { cat "$tmp/$locale/xvfb.log" >&2; die "Xvfb did not start"; }
    export DISPLAY=":$display"

    env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR \
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$tmp/$locale/runtime" \
        LANG="$locale" LC_ALL="$locale" LANGUAGE= QT_QPA_PLATFORM=xcb \
        "$launcher" >"$tmp/$locale/launcher.log" 2>&1 &
    launcher_pid=$!

    win=$(timeout 15 xdotool search --sync --onlyvisible --pid "$launcher_pid" --name '^Tolma$' | head -n 1)
    [[ -n $win ]] || { cat "$tmp/$locale/launcher.log" >&2; die "no launcher window in $locale"; }

    # Pointer off the window, so that no hover picture shows.
    xdotool mousemove 1270 1015

    # Grab until two grabs in a row agree: the window has finished painting.
    # The pixels are compared as PPM, which carries no time stamp.
    for ((i = 0; i < 30; i++)); do
        sleep 0.2
        current=$(import -window "$win" ppm:- 2>/dev/null | cksum)
        [[ $current == "$previous" ]] && break
        previous=$current
    done
    # Without time stamps, so that an unchanged window gives an unchanged file.
    mkdir -p "$docs" &&
        import -window "$win" -strip -define png:exclude-chunks=date,time "png:$png" ||
        die "could not grab the window in $locale into $png"
    echo "screenshots: $png ($locale)"

    stop "$launcher_pid"
    launcher_pid=
    stop "$xvfb_pid"
    xvfb_pid=
}

shoot zh_CN.UTF-8 "$docs/screenshot-zh.png"
shoot en_US.UTF-8 "$docs/screenshot-en.png"
