#!/usr/bin/env bash
# Configures and builds Xelo into BUILD_DIR (default: build); XELO_WERROR=ON turns warnings into errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXELO_WERROR="${XELO_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"
