#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs what is missing from Debian's
# packages, then configures and builds into build/.
set -euo pipefail

packages=(
    build-essential cmake
    qtbase5-dev qttools5-dev qttools5-dev-tools
    fonts-wqy-microhei
    xvfb xauth xdotool x11-utils
    binutils-mingw-w64-x86-64
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
