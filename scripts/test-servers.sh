#!/usr/bin/env bash
# Throwaway MariaDB and PostgreSQL servers on loopback for the tests.
#   test-servers.sh start STATE_DIR   starts both, writes STATE_DIR/servers.env
#   test-servers.sh stop STATE_DIR    stops them and removes their data
set -euo pipefail

action=${1:?start or stop}
state=${2:?state folder}
envfile="$state/servers.env"
password=Xelo_test_pw1

free_port() {
    local port
    while :; do
        # Below the ephemeral range (32768 and up), where client connections could take the port first.
        port=$((20000 + RANDOM % 12000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
}

as_postgres() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

pg_bindir() {
    ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1
}

stop() {
    [ -f "$envfile" ] || return 0
    # shellcheck disable=SC1090
    . "$envfile"
    if [ -n "${XELO_MARIADB_PID_FILE:-}" ] && [ -f "$XELO_MARIADB_PID_FILE" ]; then
        kill "$(cat "$XELO_MARIADB_PID_FILE")" 2>/dev/null || true
        for _ in $(seq 1 100); do [ -f "$XELO_MARIADB_PID_FILE" ] || break; sleep 0.1; done
    fi
    if [ -n "${XELO_PG_DATA:-}" ] && [ -d "$XELO_PG_DATA" ]; then
        as_postgres "$(pg_bindir)/pg_ctl" -D "$XELO_PG_DATA" -m fast -w stop >/dev/null 2>&1 || true
    fi
    [ -n "${XELO_SERVERS_DIR:-}" ] && rm -rf "$XELO_SERVERS_DIR"
    rm -f "$envfile"
}

start() {
    stop
    mkdir -p "$state"
    # Short paths: socket names are limited to about 100 characters.
    local dir
    dir=$(mktemp -d /tmp/xelo-servers.XXXXXX)
    chmod 755 "$dir"
    # The environment file grows as each server comes up, so that a failed start stops what did.
    echo "XELO_SERVERS_DIR=$dir" >"$envfile"
    trap 'status=$?; [ $status = 0 ] || stop; exit $status' EXIT

    local myport mydata mysock mypid
    myport=$(free_port)
    mydata="$dir/mariadb"
    mysock="$dir/mariadb.sock"
    mypid="$dir/mariadb.pid"
    local userarg=()
    [ "$(id -u)" = 0 ] && userarg=(--user=root)
    # A scratch folder of its own: bootstraps running side by side in one /tmp lose each other's
    # temporary tables.
    mkdir "$dir/tmp"
    TMPDIR="$dir/tmp" mariadb-install-db --no-defaults "${userarg[@]}" --datadir="$mydata" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/mariadb-install.log" 2>&1 ||
        { cat "$dir/mariadb-install.log" >&2; exit 1; }
    setsid mariadbd --no-defaults "${userarg[@]}" --datadir="$mydata" --socket="$mysock" \
        --port="$myport" --bind-address=127.0.0.1 --tmpdir="$dir/tmp" --pid-file="$mypid" \
        --log-error="$dir/mariadb.err" --skip-log-bin --innodb-buffer-pool-size=256M --max-allowed-packet=64M \
        </dev/null >/dev/null 2>&1 &
    echo "XELO_MARIADB_PID_FILE=$mypid" >>"$envfile"
    local ok=
    for _ in $(seq 1 300); do
        if mariadb-admin --no-defaults -uroot --socket="$mysock" ping >/dev/null 2>&1; then ok=1; break; fi
        sleep 0.1
    done
    [ -n "$ok" ] || { echo "MariaDB did not start:" >&2; cat "$dir/mariadb.err" >&2; exit 1; }
    mariadb --no-defaults -uroot --socket="$mysock" <<SQL
ALTER USER root@localhost IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS root@'127.0.0.1';
ALTER USER root@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO root@'127.0.0.1' WITH GRANT OPTION;
CREATE USER IF NOT EXISTS root@'%';
ALTER USER root@'%' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO root@'%' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL

    local pgport pgdata bindir
    pgport=$(free_port)
    while [ "$pgport" = "$myport" ]; do pgport=$(free_port); done
    pgdata="$dir/postgres"
    bindir=$(pg_bindir)
    [ -n "$bindir" ] || { echo "PostgreSQL server programs not found" >&2; exit 1; }
    echo "$password" >"$dir/pgpass"
    [ "$(id -u)" = 0 ] && chown postgres "$dir" "$dir/pgpass"
    as_postgres "$bindir/initdb" -D "$pgdata" -U postgres --pwfile="$dir/pgpass" \
        --auth-host=scram-sha-256 --auth-local=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    echo "XELO_PG_DATA=$pgdata" >>"$envfile"
    as_postgres "$bindir/pg_ctl" -D "$pgdata" -l "$dir/postgres.log" -w \
        -o "-p $pgport -k $dir -c listen_addresses=127.0.0.1" start >/dev/null ||
        { cat "$dir/postgres.log" >&2; exit 1; }

    cat >>"$envfile" <<ENV
XELO_MARIADB_HOST=127.0.0.1
XELO_MARIADB_PORT=$myport
XELO_MARIADB_USER=root
XELO_MARIADB_PASSWORD=$password
XELO_MARIADB_SOCKET=$mysock
XELO_PG_HOST=127.0.0.1
XELO_PG_PORT=$pgport
XELO_PG_USER=postgres
XELO_PG_PASSWORD=$password
ENV
    echo "MariaDB on 127.0.0.1:$myport, PostgreSQL on 127.0.0.1:$pgport"
}

case "$action" in
start) start ;;
stop) stop ;;
*) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
