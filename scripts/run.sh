#!/usr/bin/env bash
# Installs what is missing, builds Xelo and launches it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
export PATH="${BUILD_DIR:-$root/build}/app:$PATH"
exec "${BUILD_DIR:-$root/build}/app/xelo" "$@"
