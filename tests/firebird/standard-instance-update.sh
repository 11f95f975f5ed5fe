#!/usr/bin/env bash
# A whole update through Firebird's standard instance, as the registry of a
# machine with Firebird's own installer has it, with a client attached:
#
#   standard-instance-update.sh BUILD_FOLDER
#
# The registry file names the installer's key, the server of the standard
# instance (Debian's /usr/sbin/firebird, with the port switch of this
# server) and its guardian. The guardian service is Debian's fbguard, run
# as the user firebird through a small start file that gives it a root of
# its own (server-root.sh). The updater stops and starts that guardian and ends
# the "firebird" processes that outlive it.
#
# It runs in a process namespace of its own, so that ending "firebird" by
# name meets this test's server alone and not the tests' other servers; a
# network namespace of its own, whose loopback port 3051 is free for it;
# and a mount namespace of its own, where the updater's service pid files
# sit on a folder of their own. Run as root.
set -euo pipefail

build="${1:?the build folder}"
build="$(cd "$build" && pwd)"
# The profile's database string names port 3051 whatever the registry's
# command line says, so the instance takes that port, on a loopback of its
# own.
port=3051

if [ "${STANDARD_INSTANCE_INSIDE:-}" != yes ]; then
  exec env STANDARD_INSTANCE_INSIDE=yes unshare --pid --fork --mount --mount-proc --net \
    bash "${BASH_SOURCE[0]}" "$build"
fi
ip link set lo up

: "${FIREBIRD_TEST_PASSWORD:?the test password (scripts/test-settings.sh)}"
# shellcheck source=server-root.sh
source "$(dirname "${BASH_SOURCE[0]}")/server-root.sh"
update="$build/cli/velmora-update"
service_tool="$build/tools/velmora-service"
sample="$build/tools/velmora-sample-installation"

# The updater's supervised services keep their pid files here; this
# namespace's own, so that nothing of it is left behind.
mkdir -p /run/velmora-services
mount -t tmpfs -o mode=0755 tmpfs /run/velmora-services

work="$(mktemp -d /var/tmp/velmora-standard-instance.XXXXXX)"
chmod 755 "$work"
client_pid=""
cleanup() {
  [ -n "$client_pid" ] && kill -KILL "$client_pid" 2>/dev/null || true
  VELMORA_REGISTRY_FILE="$work/registry.reg" "$service_tool" stop FirebirdGuardianDefaultInstance \
    >/dev/null 2>&1 || true
  pkill -x firebird 2>/dev/null || true
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

failures=0
check() {
  local what="$1" expected="$2" actual="$3"
  if [ "$expected" = "$actual" ]; then
    echo "ok   $what"
  else
    echo "FAIL $what: expected $expected, got $actual"
    failures=$((failures + 1))
  fi
}

# The instance's root, with its own configuration, security database and
# lock folder.
server_root="$work/firebird"
make_server_root "$server_root" "$port"

cat >"$work/fbguard-instance" <<START
#!/bin/sh
# The standard instance's guardian, in the foreground; it starts and
# watches /usr/sbin/firebird with this instance's root.
export FIREBIRD="$server_root" FIREBIRD_LOCK="$server_root/lock" FIREBIRD_TMP="$server_root/lock"
exec /usr/sbin/fbguard -forever
START
chmod 755 "$work/fbguard-instance"

export VELMORA_REGISTRY_FILE="$work/registry.reg"
cat >"$VELMORA_REGISTRY_FILE" <<REG
REGEDIT4

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Firebird 2.0 для ПО ГК "Норвик"]
"DisplayName"="Firebird 2.0"

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FirebirdServerDefaultInstance]
"ImagePath"="/usr/sbin/firebird -p $port"

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FirebirdGuardianDefaultInstance]
"ImagePath"="$work/fbguard-instance"
"ObjectName"="firebird"
REG

"$service_tool" start FirebirdGuardianDefaultInstance --wait-port "$port" --timeout-ms 20000 >/dev/null
echo "standard instance: fbguard and firebird on localhost port $port"

export ISC_USER=SYSDBA ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD"
installation="$work/Velmora"
FIREBIRD_TEST_PORT="$port" "$sample" "$installation" >/dev/null
database="localhost/$port:$installation/DB_Data/Velmora.fdb"
value() {
  printf 'set list on;\n%s;\n' "$1" | isql-fb -q "$database" 2>>"$work/isql.err" |
    sed -n -E 's/^[A-Z_$]+ +//p' | head -n 1
}
# 7.1 has VERSIO alone; the update adds SUB_VERSIO.
old_version() { value "select VERSIO as V from ATTRS"; }
version() { value "select VERSIO || '.' || SUB_VERSIO as V from ATTRS"; }
others="select count(*) as N from MON\$ATTACHMENTS where MON\$ATTACHMENT_ID <> CURRENT_CONNECTION
  and MON\$SYSTEM_FLAG = 0"

# A working client: attached, its transaction open, until its input ends.
mkfifo "$work/client-input"
isql-fb -q "$database" <>"$work/client-input" >"$work/client.out" 2>&1 &
client_pid=$!
for _ in $(seq 100); do
  [ "$(value "$others")" = 1 ] && break
  sleep 0.1
done
check "a client attached" 1 "$(value "$others")"

status=0
"$update" --check "$installation" >"$work/check.out" 2>&1 || status=$?
check "--check refuses while the client works" 1 "$status"
grep -q "\[ok\] server: server kind \"SUPER\", service \"FirebirdGuardianDefaultInstance\"" \
  "$work/check.out" && found=yes || found=no
check "--check names the standard instance's guardian" yes "$found"
grep -q "\[no\] users: 1 attached: SYSDBA" "$work/check.out" && found=yes || found=no
check "--check names the client" yes "$found"

status=0
"$update" --yes --users stop "$installation" >"$work/stop.out" 2>&1 || status=$?
check "--users stop refuses" 4 "$status"
check "the refused run left the 7.1 database" 7 "$(old_version)"
check "the refused run left the client" 1 "$(value "$others")"

status=0
"$update" --yes --users proceed "$installation" >"$work/proceed.out" 2>&1 || status=$?
check "--users proceed updates through the guardian's stop and start" 0 "$status"
check "the database is at 8.0" 8.0 "$(version)"
kill -KILL "$client_pid" 2>/dev/null || true
wait "$client_pid" 2>/dev/null || true
client_pid=""

status=0
"$update" --yes "$installation" >"$work/again.out" 2>&1 || status=$?
check "a second update rolls back at the version gate" 2 "$status"
check "a client that attaches again sees 8.0" 8.0 "$(version)"

if [ "$failures" -gt 0 ]; then
  for output in check stop proceed again isql; do
    for file in "$work/$output.out" "$work/$output.err"; do
      [ -f "$file" ] && { echo "---- $(basename "$file")"; cat "$file"; }
    done
  done
  exit 1
fi
echo "the standard instance: every step as expected"
