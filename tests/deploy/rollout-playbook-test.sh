#!/usr/bin/env bash
# The rollout playbook (deploy/rollout.yml) run by Ansible on this machine
# against three sample installations, one whole and two client-only, each
# with its own copy of velmora-update, on the real server:
#   1. the server's update rehearsed first, then all three are updated
#      (workstations two to a batch), the password from the environment;
#   2. fresh installations, the password from Ansible Vault, workstations one
#      to a batch, the first workstation's client file held open by another
#      process: that host's run fails, the rollout stops there, the second
#      workstation is never run and the server stays updated;
#   3. a server whose database is already at the new version: its rehearsal
#      fails at the script's version gate and stops the rollout before the
#      server's update, so that no host has any downtime.
# Neither run lets the password reach a command line that Ansible runs on a
# host, a module file there, the output (at -vvv) or any file the rollout
# leaves.
#
#   rollout-playbook-test.sh DEPLOY_FOLDER UPDATER SAMPLE_INSTALLATION PACKAGE_FOLDER WORK_PARENT
set -euo pipefail

deploy="$1" updater="$2" make_installation="$3" package="$4" work_parent="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${FIREBIRD_TEST_PASSWORD:?source scripts/test-settings.sh}"
port="${FIREBIRD_TEST_PORT:-3051}"

mkdir -p "$work_parent"
work="$(mktemp -d "$work_parent/rollout.XXXXXX")"
# The server (user firebird) walks through to the databases.
chmod 0755 "$work"
holder=""
cleanup() {
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
  rm -rf "$work"
  rmdir "$work_parent" 2>/dev/null || true
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
expect_line() {  # FILE REGEX WHAT
  grep -Eq -- "$2" "$1" || fail "$3: no line matching /$2/ in $1"
}

# Ansible keeps everything it writes under the work folder.
ansible_home="$work/ansible"
mkdir -p "$ansible_home/home" "$ansible_home/local" "$ansible_home/tmp"
: >"$ansible_home/ansible.cfg"
export ANSIBLE_CONFIG="$ansible_home/ansible.cfg" ANSIBLE_HOME="$ansible_home/home"
export ANSIBLE_LOCAL_TEMP="$ansible_home/local" ANSIBLE_REMOTE_TEMP="$ansible_home/remote"
export ANSIBLE_NOCOLOR=1 TMPDIR="$ansible_home/tmp"
# Ansible refuses to start under a locale that is not UTF-8 or not there.
export LC_ALL=C.UTF-8
export VELMORA_PROBE_FINDINGS="$work/password-findings"
real_home="${HOME:-/root}"
started="$work/started"
: >"$started"

database_version() {  # INSTALLATION
  printf 'set heading off;\nselect VERSIO || %s || SUB_VERSIO from ATTRS;\n' "'.'" |
    ISC_USER=SYSDBA ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" \
      isql-fb -q "localhost/$port:$1/DB_Data/Velmora.fdb" | tr -d ' \n'
}

echo "laying out the sample installations"
"$make_installation" "$work/template" >/dev/null
stand_in="$work/template/Program/Velmora.exe"

# RUN: a fresh site, each host a folder with bin/ (the updater and its
# executor) and Velmora/ (the installation).
make_site() {
  local run="$work/$1"
  mkdir -p "$run"
  for host in server ws1 ws2; do
    mkdir -p "$run/$host/bin"
    cp "$updater" "$(dirname "$updater")/IBEScript.so" "$run/$host/bin/"
  done
  cp -a "$work/template" "$run/server/Velmora"
  "$make_installation" "$run/ws1/Velmora" --client-only >/dev/null
  "$make_installation" "$run/ws2/Velmora" --client-only >/dev/null
  {
    echo "[velmora_server]"
    echo "server velmora_program_folder=$run/server/Velmora velmora_updater_folder=$run/server/bin"
    echo "[velmora_workstations]"
    for host in ws1 ws2; do
      echo "$host velmora_program_folder=$run/$host/Velmora velmora_updater_folder=$run/$host/bin"
    done
    echo "[all:vars]"
    echo "ansible_connection=local"
    echo "ansible_python_interpreter=$here/python-probe"
    echo "velmora_reports_folder=$run/reports"
  } >"$run/inventory.ini"
}

# The reports folder a rollout made (the only one in its site).
rollout_folder() {
  find "$work/$1/reports" -mindepth 1 -maxdepth 1 -type d
}

playbook() {  # RUN ARGUMENTS...
  local run="$work/$1"
  shift
  (cd "$work" && HOME="$ansible_home/home" ansible-playbook -vvv -i "$run/inventory.ini" \
    "$deploy/rollout.yml" "$@" >"$run/output.txt" 2>&1)
}

echo "first rollout: every host updated"
make_site first
status=0
VELMORA_SYSDBA_PASSWORD="$FIREBIRD_TEST_PASSWORD" playbook first -e velmora_batch_size=2 \
  -e velmora_rehearse=true || status=$?
[ "$status" -eq 0 ] || fail "first rollout: ansible-playbook exit code $status (see $work/first/output.txt)"
reports="$(rollout_folder first)"
[ -d "$reports" ] || fail "first rollout: not one reports folder: $reports"
expect_line "$reports/server-check.json" '"outcome": "ready"' "first rollout, server check"
expect_line "$reports/server-rehearse.json" '"outcome": "would pass"' "first rollout, server rehearsal"
[ ! -e "$reports/ws1-rehearse.json" ] || fail "first rollout: a workstation was rehearsed"
for host in server ws1 ws2; do
  expect_line "$reports/$host-update.json" '"exitCode": 0' "first rollout, $host"
  cmp -s "$package/Velmora.exe" "$work/first/$host/Velmora/Program/Velmora.exe" ||
    fail "first rollout: $host's client program is not the package's"
done
expect_line "$reports/server-update.json" '"parts": \{"client": true, "server": true\}' "first rollout, server parts"
expect_line "$reports/ws1-update.json" '"parts": \{"client": true, "server": false\}' "first rollout, ws1 parts"
[ "$(database_version "$work/first/server/Velmora")" = 8.0 ] || fail "first rollout: the database is not at 8.0"
summary="$reports/summary.txt"
expect_line "$summary" '^host +part +old version +new version +outcome +seconds$' "first summary heading"
expect_line "$summary" '^server +client\+server +7\.1 +8\.0 +update: updated +[0-9]+\.[0-9]$' "first summary"
expect_line "$summary" '^ws1 +client +7\.1 +8\.0 +update: updated +[0-9]+\.[0-9]$' "first summary"
expect_line "$summary" '^ws2 +client +7\.1 +8\.0 +update: updated +[0-9]+\.[0-9]$' "first summary"
expect_line "$summary" '^server: rehearsal: would pass, estimated downtime [0-9]+ s \(service [0-9]+ s, backup [0-9]+ s, script [0-9]+ s\)$' "first summary's rehearsal"
expect_line "$work/first/output.txt" '"ws2 +client +7\.1 +8\.0 +update: updated' "first rollout's printed summary"
# Two to a batch: both workstations ran in one batch.
[ "$(grep -c '^PLAY \[Update the client-only workstations' "$work/first/output.txt")" -eq 1 ] ||
  fail "first rollout: the workstations did not run as one batch"

echo "second rollout: a held client file stops it"
make_site second
# The password travels encrypted by Ansible Vault, whose own key comes from
# a script reading the environment.
vault_key_script="$work/vault-key"
printf '#!/bin/sh\nprintf "%%s\\n" "$VELMORA_TEST_VAULT_KEY"\n' >"$vault_key_script"
chmod 0700 "$vault_key_script"
export VELMORA_TEST_VAULT_KEY="key-$RANDOM-$RANDOM-$$"
printf '%s' "$FIREBIRD_TEST_PASSWORD" |
  HOME="$ansible_home/home" ansible-vault encrypt_string --vault-password-file "$vault_key_script" \
    --stdin-name velmora_sysdba_password >"$work/second/vault.yml"
held="$(readlink -f "$work/second/ws1/Velmora/Program/Velmora.ini")"
sleep 600 <"$held" >/dev/null 2>&1 &
holder=$!
until [ "$(readlink "/proc/$holder/fd/0" 2>/dev/null)" = "$held" ]; do :; done
ws1_before="$(cd "$work/second/ws1/Velmora" && find . -type f -exec sha256sum {} + | sort)"
status=0
playbook second -e velmora_batch_size=1 -e "@$work/second/vault.yml" \
  --vault-password-file "$vault_key_script" || status=$?
kill "$holder"
holder=""
[ "$status" -ne 0 ] || fail "second rollout: ansible-playbook succeeded"
reports="$(rollout_folder second)"
[ -d "$reports" ] || fail "second rollout: not one reports folder: $reports"
expect_line "$reports/server-update.json" '"exitCode": 0' "second rollout, server"
[ "$(database_version "$work/second/server/Velmora")" = 8.0 ] || fail "second rollout: the server lost its update"
cmp -s "$package/Velmora.exe" "$work/second/server/Velmora/Program/Velmora.exe" ||
  fail "second rollout: the server's client program is not the package's"
expect_line "$reports/ws1-update.json" '"exitCode": 1' "second rollout, ws1"
expect_line "$reports/ws1-update.json" '"outcome": "failed, nothing changed"' "second rollout, ws1"
[ "$(cd "$work/second/ws1/Velmora" && find . -type f -exec sha256sum {} + | sort)" = "$ws1_before" ] ||
  fail "second rollout: ws1's installation changed"
[ ! -e "$reports/ws2-update.json" ] || fail "second rollout: ws2 ran after ws1 had failed"
[ ! -e "$work/second/ws2/bin/Logs" ] || fail "second rollout: ws2's updater ran"
cmp -s "$stand_in" "$work/second/ws2/Velmora/Program/Velmora.exe" ||
  fail "second rollout: ws2's client program changed"
summary="$reports/summary.txt"
expect_line "$summary" '^server +client\+server +7\.1 +8\.0 +update: updated +[0-9]+\.[0-9]$' "second summary"
expect_line "$summary" '^ws1 +client +7\.1 +7\.1 +update: failed, nothing changed +[0-9]+\.[0-9]$' "second summary"
expect_line "$summary" '^ws2 +not run$' "second summary"
expect_line "$summary" "^ws1: .*$work/second/ws1/Velmora" "second summary's error line"
expect_line "$work/second/output.txt" '^fatal: \[ws1\]: FAILED!' "second rollout's stop"
expect_line "$work/second/output.txt" 'on ws1 ended with exit code 1 ' "second rollout's stop"
expect_line "$work/second/output.txt" '"ws2 +not run"' "second rollout's printed summary"

echo "third rollout: a rehearsal that fails stops it before any downtime"
make_site third
printf 'alter table ATTRS add SUB_VERSIO integer;\ncommit;\nupdate ATTRS set VERSIO = 8, SUB_VERSIO = 0;\ncommit;\n' |
  ISC_USER=SYSDBA ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" \
    isql-fb -q "localhost/$port:$work/third/server/Velmora/DB_Data/Velmora.fdb"
status=0
VELMORA_SYSDBA_PASSWORD="$FIREBIRD_TEST_PASSWORD" playbook third -e velmora_rehearse=true || status=$?
[ "$status" -ne 0 ] || fail "third rollout: ansible-playbook succeeded"
reports="$(rollout_folder third)"
expect_line "$reports/server-rehearse.json" '"outcome": "would fail"' "third rollout, server rehearsal"
expect_line "$reports/server-rehearse.json" '"versionGate": "refused"' "third rollout, server rehearsal"
[ ! -e "$reports/server-update.json" ] || fail "third rollout: the server was updated after a failed rehearsal"
[ ! -e "$reports/ws1-update.json" ] || fail "third rollout: a workstation ran after a failed rehearsal"
expect_line "$work/third/output.txt" 'on server ended with exit code 1 \(the update.s script would fail' "third rollout's stop"
expect_line "$reports/summary.txt" '^server +client\+server +7\.1 +7\.1 +rehearse: would fail +[0-9]+\.[0-9]$' "third summary"
expect_line "$reports/summary.txt" '^server: rehearsal: would fail, estimated downtime [0-9]+ s' "third summary's rehearsal"

echo "the password's traces"
[ ! -s "$VELMORA_PROBE_FINDINGS" ] || fail "the password reached: $(cat "$VELMORA_PROBE_FINDINGS")"
leaks="$(grep -rlF --exclude='*.fdb' -- "$FIREBIRD_TEST_PASSWORD" "$work" || true)"
[ -z "$leaks" ] || fail "the password is in: $leaks"
if [ -d "$real_home/.ansible" ]; then
  written="$(find "$real_home/.ansible" -newer "$started")"
  [ -z "$written" ] || fail "written under $real_home/.ansible: $written"
fi

if [ "$failures" -ne 0 ]; then
  for run in first second third; do
    echo "--- the $run rollout's output, its end:" >&2
    tail -n 80 "$work/$run/output.txt" >&2 || true
  done
  echo "$failures failures" >&2
  exit 1
fi
echo "passed"
