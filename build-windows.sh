#!/usr/bin/env bash
# Builds the launcher for 64-bit Windows, build-windows/Tolma.exe: one
# static executable, cross-compiled with Debian's MinGW-w64, whose tests run
# under Wine (`./build-windows.sh --test`).
#
# The static Qt for Windows comes from TOLMA_WINDOWS_QT when that is set: a
# Qt prefix, or a .tar.xz that unpacks to one. Otherwise it is built once per
# machine from Debian's source package of qtbase into a cache folder that
# every clone on the machine shares (about half an hour on 8 busy cores, more
# than an hour on 2).
#
# usage: build-windows.sh [--test [<ctest option>...]]
set -euo pipefail
cd "$(dirname "$0")"

run_tests=false
if [[ ${1:-} == --test ]]; then
    run_tests=true
    shift
elif (($#)); then
    echo "usage: $0 [--test [<ctest option>...]]" >&2
    exit 2
fi

readonly qt_version=5.15.8
readonly cache=${TOLMA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tolma}
readonly build=build-windows

say() { echo "build-windows: $*"; }

# --- packages -----------------------------------------------------------------

packages=(
    cmake make xz-utils
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    qttools5-dev-tools
    wine wine64 xvfb xauth xdotool x11-utils
)
if [[ -z ${TOLMA_WINDOWS_QT:-} ]]; then
    # Building Qt itself from Debian's source package.
    packages+=(dpkg-dev build-essential perl python3)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
if ((${#missing[@]})); then
    say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# --- the static Qt for Windows --------------------------------------------------

is_qt_prefix() { [[ -f $1/lib/cmake/Qt5/Qt5Config.cmake && -x $1/bin/rcc ]]; }

mkdir -p "$cache"
# One clone at a time unpacks or builds into the cache.
exec 9>"$cache/.lock"
flock 9

# Unpacks a .tar.xz holding one Qt prefix into the cache, once per archive
# content, and prints the prefix.
qt_from_archive()
{
    local archive=$1 sum target staging top
    sum=$(sha256sum -- "$archive" | cut -c1-16)
    target=$cache/qt-archive-$sum
    if ! is_qt_prefix "$target"; then
        say "unpacking $archive into $target" >&2
        staging=$(mktemp -d "$cache/.unpack.XXXXXX")
        tar -xJf "$archive" -C "$staging"
        top=$(find "$staging" -mindepth 1 -maxdepth 1 -type d)
        if [[ $(wc -l <<<"$top") -ne 1 ]] || ! is_qt_prefix "$top"; then
            rm -rf -- "$staging"
            echo "build-windows: $archive does not unpack to one Qt prefix" >&2
            return 1
        fi
        rm -rf -- "$target"
        mv -- "$top" "$target"
        rm -rf -- "$staging"
    fi
    echo "$target"
}

# Builds Qt's base module from Debian's source package as static libraries for
# 64-bit Windows, once per machine, and prints the prefix.
qt_from_source()
{
    local target=$cache/qt-$qt_version-mingw-w64-static work source cross line
    if is_qt_prefix "$target"; then
        echo "$target"
        return 0
    fi
    work=$cache/qt-$qt_version-build
    rm -rf -- "$work"
    mkdir -p "$work/source" "$work/cross"

    # apt-get source needs a deb-src entry for the mirror the deb entries use.
    if ! apt-get source --print-uris -q qtbase-opensource-src >/dev/null 2>&1; then
        say "adding deb-src entries for Debian's mirror" >&2
        local file entries
        # One-line entries, and deb822 stanzas with their keys kept.
        entries=$(grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            sed 's/^deb /deb-src /') || true
        [[ -z $entries ]] ||
            "${sudo[@]}" tee /etc/apt/sources.list.d/tolma-deb-src.list <<<"$entries" >/dev/null
        entries=$(for file in /etc/apt/sources.list.d/*.sources; do
            [[ -f $file && $file != */tolma-deb-src.sources ]] || continue
            sed -n 's/^Types:.*\<deb\>.*/Types: deb-src/; /^Types: deb-src$/,/^$/p' "$file"
            echo
        done)
        [[ -z ${entries//$'\n'/} ]] ||
            "${sudo[@]}" tee /etc/apt/sources.list.d/tolma-deb-src.sources <<<"$entries" >/dev/null
        "${sudo[@]}" apt-get update -q >&2
    fi
    say "downloading Debian's source of qtbase" >&2
    (cd "$work/source" && apt-get source -q qtbase-opensource-src >&2)
    source=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'qtbase-opensource-src-*' | head -n 1)
    [[ -n $source ]] || { echo "build-windows: no qtbase source unpacked" >&2; return 1; }

    # Qt's configure takes one prefix for the cross tools; the C and C++
    # compilers must be the -posix ones.
    for tool in gcc g++ c++ cpp; do
        ln -sf "$(command -v "x86_64-w64-mingw32-$tool-posix")" "$work/cross/x86_64-w64-mingw32-$tool"
    done
    for tool in /usr/bin/x86_64-w64-mingw32-*; do
        line=$(basename "$tool")
        [[ -e $work/cross/$line || $line == *-posix || $line == *-win32 ]] ||
            ln -s "$tool" "$work/cross/$line"
    done

    mkdir -p "$work/build"
    say "configuring Qt $qt_version for Windows (log: $work/build.log)" >&2
    (
        cd "$work/build"
        "$source/configure" -xplatform win32-g++ -device-option CROSS_COMPILE="$work/cross/x86_64-w64-mingw32-" \
            -prefix "$target" -static -static-runtime -release -opensource -confirm-license \
            -nomake examples -nomake tests -no-opengl -no-feature-tabletevent \
            -no-sql-sqlite -no-sql-odbc -no-sql-psql -no-sql-mysql \
            -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-freetype -qt-harfbuzz \
            -no-dbus -no-icu -no-fontconfig -no-openssl
    ) >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; return 1; }

    say "compiling Qt (this takes long; progress every minute)" >&2
    (cd "$work/build" && make -j"$(nproc)" && make install) >>"$work/build.log" 2>&1 &
    local make_pid=$! started=$SECONDS
    while kill -0 "$make_pid" 2>/dev/null; do
        sleep 60 &
        wait $! || true
        kill -0 "$make_pid" 2>/dev/null || break
        say "Qt: $(find "$work/build" -name '*.obj' -o -name '*.o' 2>/dev/null | wc -l) objects compiled, $(((SECONDS - started) / 60)) min" >&2
    done
    wait "$make_pid" || { tail -n 40 "$work/build.log" >&2; return 1; }
    is_qt_prefix "$target" || { echo "build-windows: Qt was built but $target is no Qt prefix" >&2; return 1; }
    rm -rf -- "$work"
    echo "$target"
}

if [[ -n ${TOLMA_WINDOWS_QT:-} ]]; then
    if [[ -d $TOLMA_WINDOWS_QT ]]; then
        is_qt_prefix "$TOLMA_WINDOWS_QT" || { echo "build-windows: TOLMA_WINDOWS_QT=$TOLMA_WINDOWS_QT is no Qt prefix" >&2; exit 1; }
        qt=$(cd "$TOLMA_WINDOWS_QT" && pwd)
    elif [[ -f $TOLMA_WINDOWS_QT && $TOLMA_WINDOWS_QT == *.tar.xz ]]; then
        qt=$(qt_from_archive "$TOLMA_WINDOWS_QT")
    else
        echo "build-windows: TOLMA_WINDOWS_QT must name a Qt prefix or a .tar.xz of one, not \"$TOLMA_WINDOWS_QT\"" >&2
        exit 1
    fi
else
    qt=$(qt_from_source)
fi
flock -u 9
say "static Qt for Windows: $qt"

# --- the launcher ---------------------------------------------------------------

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt"
cmake --build "$build" --parallel "$(nproc)"
say "built $build/Tolma.exe"

if $run_tests; then
    ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)" "$@"
fi
