#!/usr/bin/env bash
# Backup chain against the same work done by hand, on a throwaway MariaDB server.
#   bench/backup-bench.sh [BUILD_DIR] [MEGABYTES] [ROUNDS]   (defaults: build, 250, 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size=${2:-250}
rounds=${3:-4}
state=$(mktemp -d)
trap '"$root/scripts/test-servers.sh" stop "$state"; rm -rf "$state"' EXIT
"$root/scripts/test-servers.sh" start "$state"
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$state} XELO_TEST_SERVERS="$state/servers.env" \
    "$build/bench/xelo_bench_backup" "$size" "$rounds"
