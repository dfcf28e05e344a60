#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the launcher.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
exec build/Tolma "$@"
