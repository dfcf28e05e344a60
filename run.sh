#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the launcher.
set -euo pipefail
cd "$(dirname "$0")"
# Without a display Qt can only abort with advice about reinstalling; say
# what is really missing, before anything is installed or built. A platform
# chosen through QT_QPA_PLATFORM is the caller's own business.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    echo "run.sh: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set): start the launcher from a desktop session, or under a virtual X server with: xvfb-run -a ./run.sh (xvfb-run comes with the Debian package xvfb: apt-get install xvfb)" >&2
    exit 1
fi
tools/setup.sh
exec build/Tolma "$@"
