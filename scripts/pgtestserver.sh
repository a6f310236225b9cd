#!/usr/bin/env bash
# Starts a throwaway PostgreSQL 15 server (its own cluster in a temporary folder, a free
# local port, a private socket folder, the debugger and statement-statistics libraries
# preloaded), runs a command with the server's whereabouts in the environment, then
# stops the server and removes the cluster, whatever the command's outcome.
#
#   scripts/pgtestserver.sh [--demo] -- COMMAND [ARGS...]
#
# The command sees TESSALY_TEST_PGHOST, _PGPORT, _PGUSER, _PGPASSWORD (a superuser that
# logs on over TCP with a password), TESSALY_TEST_PGSOCKET (trusted Unix socket folder)
# and TESSALY_TEST_PGBIN. With --demo the database "tessaly_demo" is created from
# scripts/demo.sql. The exit status is the command's.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
demo=0
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) demo=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--demo] -- COMMAND [ARGS...]" >&2; exit 2; }

pgbin=/usr/lib/postgresql/15/bin
[ -x "$pgbin/initdb" ] || { echo "PostgreSQL 15 server binaries not found in $pgbin" >&2; exit 1; }

dir=$(mktemp -d /tmp/tessaly-pg.XXXXXX)
as=()
if [ "$(id -u)" -eq 0 ]; then
  # initdb refuses to run as root: the cluster belongs to the postgres account.
  chown postgres: "$dir"
  as=(runuser -u postgres --)
fi
chmod 0755 "$dir"

cleanup() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

user=tessaly
password=tessaly
"${as[@]}" mkdir -p "$dir/sock"
"${as[@]}" sh -c "printf '%s\n' '$password' > '$dir/pwfile'"
"${as[@]}" "$pgbin/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/pwfile" -E UTF8 \
  --locale=C.UTF-8 --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
rm -f "$dir/pwfile"

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

started=0
port=$((50000 + RANDOM % 10000))
for attempt in 1 2 3 4 5 6 7 8; do
  while port_in_use "$port"; do port=$((port + 1)); done
  "${as[@]}" sh -c "cat >> '$dir/data/postgresql.auto.conf'" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/sock'
shared_preload_libraries = 'plugin_debugger,pg_stat_statements'
# The test programs run side by side and send many statements: with the default table the
# statistics forget a test's own statements before it reads them back.
pg_stat_statements.max = 50000
max_connections = 300
fsync = off
synchronous_commit = off
full_page_writes = off
log_min_messages = warning
CONF
  if "${as[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null 2>&1; then
    started=1
    break
  fi
  port=$((port + 1))
done
if [ $started -ne 1 ]; then
  echo "the test server did not start:" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
fi

export TESSALY_TEST_PGHOST=127.0.0.1
export TESSALY_TEST_PGPORT=$port
export TESSALY_TEST_PGUSER=$user
export TESSALY_TEST_PGPASSWORD=$password
export TESSALY_TEST_PGSOCKET=$dir/sock
export TESSALY_TEST_PGBIN=$pgbin
echo "test server: 127.0.0.1:$port (socket $dir/sock), user $user" >&2

if [ $demo -eq 1 ]; then
  "$pgbin/psql" -q -h "$dir/sock" -p "$port" -U "$user" -d postgres -v ON_ERROR_STOP=1 \
    -c 'CREATE DATABASE tessaly_demo' >/dev/null
  "$pgbin/psql" -q -h "$dir/sock" -p "$port" -U "$user" -d tessaly_demo -v ON_ERROR_STOP=1 \
    -f "$here/demo.sql" >/dev/null
fi

set +e
"$@"
status=$?
set -e
exit $status
