#!/usr/bin/env bash
# Base-data import filter and import dialog against the same work done by hand, on a throwaway MariaDB server.
#   bench/basedata-bench.sh [BUILD_DIR] [MEGABYTES] [RUNS]   (defaults: build, 100, 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size=${2:-100}
runs=${3:-3}
state=$(mktemp -d)
trap '"$root/scripts/test-servers.sh" stop "$state"; rm -rf "$state"' EXIT
"$root/scripts/test-servers.sh" start "$state"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$state} XELO_TEST_SERVERS="$state/servers.env" \
    "$build/bench/xelo_bench_basedata" "$size" "$runs"
