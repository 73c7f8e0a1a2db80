#!/usr/bin/env bash
# Installs what is missing, builds Xelo and launches it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
# Qt aborts with a core dump when it finds no display; say why instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Xelo needs a display, and this session has none (DISPLAY and WAYLAND_DISPLAY are unset): run \`xvfb-run scripts/run.sh\` to start it on a virtual display." >&2
    exit 1
fi
"$root/scripts/build.sh"
export PATH="${BUILD_DIR:-$root/build}/app:$PATH"
exec "${BUILD_DIR:-$root/build}/app/xelo" "$@"
