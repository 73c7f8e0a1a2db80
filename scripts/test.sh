#!/usr/bin/env bash
# Installs what is missing, builds Xelo and runs every test (with throwaway database servers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
ctest --output-on-failure "$@"
