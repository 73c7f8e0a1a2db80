#!/usr/bin/env bash
# Makes, from this system's MariaDB, a "MySQL Server 5.1" server tree as the product folder ships it:
#   make-server-tree.sh [--start-delay SECONDS] [--stop-delay SECONDS] [--sql STATEMENTS] FOLDER
# FOLDER/bin/mysqld runs the system's MariaDB server; "mysqld --install NAME" registers the server of
# the tree it has been copied to (its my.ini) as the service NAME in the per-user service registry
# ($XDG_DATA_HOME/xelo-services/NAME.cmd), which stands in for the Windows services here.
# FOLDER/data holds a fresh data folder whose root account has no password.
# --start-delay: the registered service waits that long before the server starts, as a slow machine.
# --stop-delay: the registered service, asked to stop, waits that long before its server stops.
# --sql: statements run on the fresh data folder after the root accounts are set, for odd trees.
set -euo pipefail

usage="usage: make-server-tree.sh [--start-delay SECONDS] [--stop-delay SECONDS] [--sql STATEMENTS] FOLDER"
delay=0
stopdelay=0
sql=
while [ $# -gt 1 ]; do
    case "$1" in
    --start-delay) delay=${2:?$usage}; shift 2 ;;
    --stop-delay) stopdelay=${2:?$usage}; shift 2 ;;
    --sql) sql=${2:?$usage}; shift 2 ;;
    *) echo "$usage" >&2; exit 1 ;;
    esac
done
case "$delay$stopdelay" in
'' | *[!0-9]*) echo "$usage" >&2; exit 1 ;;
esac
tree=${1:?$usage}
if [ -e "$tree" ] && [ -n "$(ls -A "$tree")" ]; then
    echo "$tree exists and is not empty" >&2
    exit 1
fi
server=$(command -v mariadbd || true)
[ -x "$server" ] || server=/usr/sbin/mariadbd
[ -x "$server" ] || { echo "mariadbd not found (package mariadb-server)" >&2; exit 1; }
messages=$(dirname "$(find /usr/share/mysql /usr/share/mariadb -name errmsg.sys -path '*english*' 2>/dev/null |
    head -n 1)")
[ -n "$messages" ] && [ "$messages" != . ] || { echo "MariaDB error messages not found" >&2; exit 1; }
messages=$(dirname "$messages")

userarg=()
[ "$(id -u)" = 0 ] && userarg=(--user=root)

# mariadb-install-db cannot prepare a folder whose path holds a blank: prepare it elsewhere, move it in.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Its own scratch folder: bootstraps running side by side in one /tmp lose each other's temporary tables.
mkdir "$work/tmp"
TMPDIR="$work/tmp" mariadb-install-db --no-defaults "${userarg[@]}" --datadir="$work/data" \
    --auth-root-authentication-method=normal --skip-test-db >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; exit 1; }
# One passwordless root, root@localhost, which the connections from 127.0.0.1 reach: the
# installation sets its password and then connects with it.
printf '%s\n' "DELETE FROM mysql.global_priv WHERE User='root' AND Host<>'localhost';" "$sql" |
    "$server" --no-defaults "${userarg[@]}" --datadir="$work/data" --tmpdir="$work/tmp" --bootstrap \
        --skip-networking --lc-messages-dir="$messages" >"$work/bootstrap.log" 2>&1 ||
    { cat "$work/bootstrap.log" >&2; exit 1; }

mkdir -p "$tree/bin"
mv "$work/data" "$tree/data"

cat >"$tree/bin/mysqld" <<SCRIPT
#!/bin/sh
# mysqld of a server tree made by make-server-tree.sh: the system's MariaDB server.
#   mysqld --install [NAME]   registers the server on this tree's my.ini as the service NAME (MySQL)
#   mysqld [OPTION...]        runs the server
server='$server'
messages='$messages'
delay=$delay
stopdelay=$stopdelay
SCRIPT
cat >>"$tree/bin/mysqld" <<'SCRIPT'
if [ "${1:-}" != --install ]; then
    [ "$delay" = 0 ] || sleep "$delay"
    [ "$stopdelay" != 0 ] || exec "$server" "$@"
    "$server" "$@" &
    pid=$!
    trap 'sleep "$stopdelay"; kill "$pid"' TERM
    # The first wait ends when the stop arrives, the second when the server has stopped.
    wait "$pid"
    wait "$pid"
    exit
fi
name=${2:-MySQL}
case "$name" in
*/* | . | ..) echo "Invalid service name: $name" >&2; exit 1 ;;
esac
tree=$(cd -P "$(dirname "$0")/.." && pwd)
# A delayed service goes through this script, which sleeps and then becomes or runs the server.
program=$server
[ "$delay$stopdelay" = 00 ] || program="$tree/bin/$(basename "$0")"
registry="${XDG_DATA_HOME:-$HOME/.local/share}/xelo-services"
if [ -e "$registry/$name.cmd" ]; then
    echo "The service already exists!" >&2
    exit 1
fi
# A socket path is limited to about 100 characters.
socket="$tree/mysqld.sock"
[ ${#socket} -le 100 ] || socket="${TMPDIR:-/tmp}/xelo-$name-$(id -u).sock"
user=$(id -un)
for value in "$program" "$tree" "$socket" "$user"; do
    case "$value" in
    *'"'*) echo "A double quote in $value cannot be registered" >&2; exit 1 ;;
    esac
done
mkdir -p "$registry"
printf '"%s" "--defaults-file=%s" "--lc-messages-dir=%s" "--socket=%s" "--user=%s"\n' \
    "$program" "$tree/my.ini" "$messages" "$socket" "$user" >"$registry/$name.cmd.new"
mv "$registry/$name.cmd.new" "$registry/$name.cmd"
echo "Service successfully installed."
SCRIPT
chmod 755 "$tree/bin/mysqld"
echo "Server tree in $tree"
