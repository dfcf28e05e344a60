#!/bin/sh
# Regenerates the committed artwork (resources/Images/*.bmp, resources/Tolma.ico)
# and the compiled English translation (resources/QT_English.qm).
# The output is deterministic: running this twice gives identical files.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
resources="$repo/resources"

lrelease=/usr/lib/qt5/bin/lrelease
if [ ! -x "$lrelease" ]; then
    lrelease=$(command -v lrelease || true)
fi
if [ -z "$lrelease" ]; then
    echo "make-assets: lrelease not found (install qttools5-dev-tools)" >&2
    exit 1
fi

build=$(mktemp -d "${TMPDIR:-/tmp}/tolma-assetgen.XXXXXX")
trap 'rm -rf "$build"' EXIT INT TERM

cmake -S "$repo/tools/assetgen" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel >/dev/null

mkdir -m 700 "$build/runtime"
XDG_RUNTIME_DIR="$build/runtime" QT_QPA_PLATFORM=offscreen "$build/assetgen" "$resources"

# QT_English.ts names no language on purpose: lrelease would store it as a
# language record in the .qm, which the launcher's translation must not carry.
"$lrelease" -silent "$resources/QT_English.ts" -qm "$resources/QT_English.qm"

echo "make-assets: wrote resources/Images/*.bmp, resources/Tolma.ico, resources/QT_English.qm"
