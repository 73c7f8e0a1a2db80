#!/usr/bin/env bash
# The program's peak memory while a patch prints a great deal, on a throwaway MariaDB server.
#   bench/scriptoutput-bench.sh [BUILD_DIR] [MEBIBYTES]   (defaults: build, 400)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size=${2:-400}
state=$(mktemp -d)
trap '"$root/scripts/test-servers.sh" stop "$state"; rm -rf "$state"' EXIT
"$root/scripts/test-servers.sh" start "$state"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$state} XELO_TEST_SERVERS="$state/servers.env" \
    "$build/bench/xelo_bench_scriptoutput" "$size"
