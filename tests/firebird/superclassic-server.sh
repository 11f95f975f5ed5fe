#!/usr/bin/env bash
# A second Firebird server in SuperClassic mode, from the binaries of the
# test server (Debian's Firebird 3), for the tests of what differs by mode:
#
#   superclassic-server.sh start FOLDER PORT
#   superclassic-server.sh stop FOLDER
#
# FOLDER becomes the server's root (FIREBIRD, made by server-root.sh) with
# "ServerMode = SuperClassic" and its own lock folder (FIREBIRD_LOCK), so
# that it never shares a file with the test server. It
# runs as the user firebird, its process is "firebird" (the test server's
# is "fbsrvvlmr", which the service tests end by name), its pid in
# FOLDER/server.pid. Run as root.
set -euo pipefail

command="${1:-}"
folder="${2:-}"
[ -n "$command" ] && [ -n "$folder" ] || { echo "usage: $0 start|stop FOLDER [PORT]" >&2; exit 2; }

# shellcheck source=server-root.sh
source "$(dirname "${BASH_SOURCE[0]}")/server-root.sh"
binary=/usr/sbin/firebird
pidfile="$folder/server.pid"

stop() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid="$(cat "$pidfile")"
  # Only the process this script started: its pid and its binary.
  if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$binary" ]; then
    kill "$pid"
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
  fi
  rm -f "$pidfile"
}

case "$command" in
  stop)
    stop
    rm -rf "$folder"
    ;;
  start)
    port="${3:?the port}"
    stop  # one left by a run that died
    rm -rf "$folder"
    make_server_root "$folder" "$port" "ServerMode = SuperClassic"
    chmod 700 "$folder"
    (
      cd /
      exec setsid env -i PATH=/usr/sbin:/usr/bin:/bin FIREBIRD="$folder" \
        FIREBIRD_LOCK="$folder/lock" FIREBIRD_TMP="$folder/lock" \
        setpriv --reuid=firebird --regid=firebird --init-groups "$binary" \
        </dev/null >>"$folder/server.out" 2>&1
    ) &
    echo $! >"$pidfile"
    for _ in $(seq 200); do
      # The server binds the first address "localhost" has, which is ::1
      # where the hosts file gives it both; bash tries each of them.
      if (exec 3<>"/dev/tcp/localhost/$port") 2>/dev/null; then
        echo "SuperClassic server on localhost port $port (pid $(cat "$pidfile"))"
        exit 0
      fi
      kill -0 "$(cat "$pidfile")" 2>/dev/null || break
      sleep 0.05
    done
    echo "the SuperClassic server did not answer on port $port:" >&2
    cat "$folder/server.out" >&2 || true
    stop
    exit 1
    ;;
  *)
    echo "usage: $0 start|stop FOLDER [PORT]" >&2
    exit 2
    ;;
esac
