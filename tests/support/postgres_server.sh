#!/usr/bin/env bash
# A PostgreSQL server of the tests' own, for the shared translation memory's tests:
#   postgres_server.sh start STATE   makes a cluster in a new temporary folder, starts it on a free
#                                    local port (its socket in that folder) and writes the
#                                    memory's address to STATE/url; without a server to run, it
#                                    writes why to STATE/skipped instead (and still succeeds)
#   postgres_server.sh restart STATE stops the server and starts it again (a dropped connection)
#   postgres_server.sh stop STATE    stops it and removes the cluster
# initdb and pg_ctl refuse to run as root: as root they run as the postgres user. The tests run
# it without fsync (ORV_POSTGRES_FSYNC=on for a server as durable as a real one, for benchmarks).
set -u
action=${1:?start, restart or stop}
state=${2:?a folder for the address of the server}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_owner=()
if [ "$(id -u)" = 0 ]; then as_owner=(runuser -u postgres --); fi

skip() {
  echo "$1" >"$state/skipped"
  echo "PostgreSQL tests skipped: $1"
  exit 0
}

server() {  # pg_ctl ACTION with the cluster's settings
  local home
  home=$(cat "$state/home")
  "${as_owner[@]}" "$bin/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $(cat "$state/port") -c unix_socket_directories=$home -c fsync=${ORV_POSTGRES_FSYNC:-off} -c max_connections=200" "$@"
}

stop_server() {  # stops the server the state names (if any) and removes its cluster
  if [ -f "$state/home" ]; then
    home=$(cat "$state/home")
    [ -f "$home/data/postmaster.pid" ] && server stop -m immediate >/dev/null
    rm -rf "$home"
  fi
}

case "$action" in
start)
  stop_server  # one an earlier start left (a fixture run again without its stop)
  rm -rf "$state"
  mkdir -p "$state"
  [ -n "$bin" ] && [ -x "$bin/initdb" ] ||
    skip "no PostgreSQL server is installed (Debian's postgresql; scripts/setup.sh installs it)"
  if [ ${#as_owner[@]} -gt 0 ] && ! id postgres >/dev/null 2>&1; then
    skip "running as root, and there is no postgres user to run the server as"
  fi
  home=$(mktemp -d /tmp/orv-postgres-XXXXXX)
  echo "$home" >"$state/home"
  [ ${#as_owner[@]} -gt 0 ] && chown postgres "$home"
  chmod 700 "$home"
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  "${as_owner[@]}" sh -c "umask 077; echo '$password' >'$home/password'"
  if ! "${as_owner[@]}" "$bin/initdb" -D "$home/data" -U orv --pwfile="$home/password" --auth-local=trust \
    --auth-host=scram-sha-256 -E UTF8 --locale=C >"$home/initdb.log" 2>&1; then
    skip "initdb failed: $(tail -n 1 "$home/initdb.log")"
  fi
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  echo "$port" >"$state/port"
  server start >/dev/null || skip "the server did not start: $(tail -n 1 "$home/server.log")"
  "${as_owner[@]}" "$bin/createdb" -h "$home" -p "$port" -U orv orv_tests ||
    skip "the tests' database could not be made"
  echo "postgresql://orv:$password@127.0.0.1:$port/orv_tests" >"$state/url"
  echo "PostgreSQL server for the tests on port $port"
  ;;
restart)
  [ -f "$state/home" ] || exit 1
  server stop -m fast >/dev/null && server start >/dev/null
  ;;
stop)
  stop_server
  rm -rf "$state"
  ;;
*)
  echo "postgres_server.sh: start, restart or stop" >&2
  exit 2
  ;;
esac
