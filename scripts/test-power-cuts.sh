#!/usr/bin/env bash
# Whole updates under power cuts, by hand:
#
#   scripts/test-power-cuts.sh [BUILD_FOLDER]        (default: build)
#
# A sample installation (Program, DB_Data) lies on powercut-fs
# (tests/powercut/README.md), where the updater also keeps its lock file,
# its journal and its temporary tree, and where the Firebird server opens
# the database, so that the server's own flushes count too. First a run
# without a cut counts the flushes of a whole update. Then, for each cut
# point, the installation is laid out anew and updated
# (velmora-update --yes --users proceed) until the power is cut: at the
# N-th flush (cut-at N), or after a seeded random delay. The cut freezes the
# file system; every process but this script and the file system's daemon
# is then killed (SIGKILL: the updater, the server, whatever they started),
# the file system is unmounted and mounted again over the same backing
# folder, the service is started again, and velmora-update --recover runs.
# The cut point holds when, after the recovery:
#
# - the journal is closed, and the installation is the old one or the new
#   one as a whole: Program byte for byte (and mode for mode) as before
#   the run or as after a whole run, the database at 7 or at 8.0 with it;
# - gfix -v -full finds the database sound, and it is online;
# - a following update works (exit code 0 on the old installation; 2 on
#   the new one, whose version gate refuses a second update);
#
# or when the recovery refuses with its reason and changes nothing. One line
# per cut point, then "cut points tried: X, held: Y"; each point's outputs
# stay in the work folder when POWERCUT_KEEP=yes or when a point did not
# hold. The exit code is 0 when every point held. A cut point takes 40 to
# 140 seconds (the service's pauses, the recovery, the following update):
# the default set, about 60 points, an hour and a half.
#
# Environment (the cut points, in this order):
#   POWERCUT_FLUSHES=N   cut at each of the flushes 1..N (default 10)
#   POWERCUT_OWN=yes|no  cut right after and in place of each of the
#                        updater's own folder and file-system flushes
#                        (default yes): the Firebird server flushes only its
#                        database, thousands of times, a few more or less
#                        from run to run, so these are counted apart
#   POWERCUT_SPREAD=N    cut at N flushes spread evenly over the rest of a
#                        whole run (default 5)
#   POWERCUT_RANDOM=N    cut after N random delays into the run (default
#                        5), seeded by POWERCUT_SEED (default 1)
#   POWERCUT_POINTS="C1;C2;..."  these cut points alone instead: each a
#                        command of the control file ("cut-at 6",
#                        "cut-before 3 folder-flushes torn") or "delay MS"
#   POWERCUT_MOMENT=at|before   the flushes of POWERCUT_FLUSHES and
#                        POWERCUT_SPREAD: cut right after the flush, or in
#                        its place (default at)
#   POWERCUT_TORN=yes    the last unflushed write reaches its file in half
#   POWERCUT_REFUSALS=hold|fail   whether a recovery that refuses and
#                        changes nothing holds (default hold). A refusal may
#                        still leave a changed database with nothing to
#                        restore it from, which the checks above cannot read
#                        while it is in shutdown: a set of points none of
#                        which should ever need a refusal takes fail
#   POWERCUT_FORCED_WRITES=on|off   the database's forced writes (default
#                        on, Firebird's own default for a new database;
#                        the sample installation is laid out with them off)
#   POWERCUT_KEEP=yes    keep the work folder
#
# The script needs root, and skips (exit code 0) without /dev/fuse. It
# takes the build's velmora-update, IBEScript.so, velmora-service,
# velmora-sample-installation, powercut-fs and libpowercut-syncfs.so. It runs in process, network and mount
# namespaces of its own, with a Firebird server of its own on its own
# loopback port 3051 (Debian's binary under the service
# NorvikFireXBirdServer of a registry file of its own): killing that server
# meets no other test's, and the mounts end with the namespace. The kernel
# does not hand syncfs on to FUSE file systems, as it does not to ntfs-3g:
# the updater meets the mount as it would meet those, and must flush file
# by file there. POWERCUT_FORWARD_SYNCFS=yes preloads the forwarder that
# hands syncfs on (tests/powercut/README.md), to try a disk that honours it.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
source "$top/scripts/test-settings.sh"
port=3051

if [ "${POWERCUT_INSIDE:-}" != yes ]; then
  [ "$(id -u)" = 0 ] || { echo "test-power-cuts.sh: run as root" >&2; exit 1; }
  # As the file system's own tests do: a machine without FUSE skips.
  [ -c /dev/fuse ] || { echo "test-power-cuts.sh: skipped, /dev/fuse is missing"; exit 0; }
  exec env POWERCUT_INSIDE=yes unshare --pid --fork --mount --mount-proc --net --propagation private \
    bash "${BASH_SOURCE[0]}" "$build"
fi
ip link set lo up

flushes_wanted="${POWERCUT_FLUSHES:-10}"
own_wanted="${POWERCUT_OWN:-yes}"
spread_wanted="${POWERCUT_SPREAD:-5}"
random_wanted="${POWERCUT_RANDOM:-5}"
seed="${POWERCUT_SEED:-1}"
moment="${POWERCUT_MOMENT:-at}"
torn="${POWERCUT_TORN:-no}"
forced_writes="${POWERCUT_FORCED_WRITES:-on}"
refusals="${POWERCUT_REFUSALS:-hold}"
case "$refusals" in hold | fail) ;; *) echo "POWERCUT_REFUSALS is hold or fail" >&2; exit 64 ;; esac
case "$moment" in at | before) ;; *) echo "POWERCUT_MOMENT is at or before" >&2; exit 64 ;; esac
case "$forced_writes" in on | off) ;; *) echo "POWERCUT_FORCED_WRITES is on or off" >&2; exit 64 ;; esac
torn_word=""
[ "$torn" = yes ] && torn_word=" torn"

update="$build/cli/velmora-update"
ibescript="$build/cli/IBEScript.so"
service_tool="$build/tools/velmora-service"
sample="$build/tools/velmora-sample-installation"
powercut_fs="$build/tests/powercut/powercut-fs"
forwarder="$build/tests/powercut/libpowercut-syncfs.so"
for needed in "$update" "$ibescript" "$service_tool" "$sample" "$powercut_fs" "$forwarder"; do
  [ -e "$needed" ] || { echo "test-power-cuts.sh: $needed is missing (build it first)" >&2; exit 1; }
done

# The service layer's pid files and service logs, and the machine's lock
# folder where each updater takes the server's lock: this namespace's own.
for folder in /run/velmora-services /var/log/velmora-services /run/velmora-locks; do
  mkdir -p "$folder"
  mount -t tmpfs -o mode=0755 tmpfs "$folder"
done

work="$(mktemp -d /var/tmp/velmora-power-cuts.XXXXXX)"
chmod 755 "$work"
backing="$work/backing"
mnt="$work/mnt"
installation="$mnt/Velmora"
pristine="$work/pristine"
daemon_pid=""
mkdir -p "$backing" "$mnt" "$work/points"
chmod 755 "$backing" "$mnt"

mounted() { findmnt -rn --target "$1" -o TARGET 2>/dev/null | grep -qx "$1"; }

# Every process of this namespace but this script and the file system's
# daemon: what a power cut ends. By process id, never by name.
kill_machine() {
  local entry pid
  for entry in /proc/[0-9]*; do
    pid="${entry#/proc/}"
    [ "$pid" = 1 ] || [ "$pid" = "$BASHPID" ] || [ "$pid" = "$daemon_pid" ] && continue
    kill -KILL "$pid" 2>/dev/null || true
  done
}

unmount_fs() {
  local attempt
  for attempt in $(seq 200); do
    mounted "$mnt" || break
    umount "$mnt" 2>/dev/null && break
    sleep 0.05
  done
  if mounted "$mnt"; then
    echo "test-power-cuts.sh: $mnt stays busy" >&2
    return 1
  fi
  local status=0
  [ -n "$daemon_pid" ] && { wait "$daemon_pid" || status=$?; }
  daemon_pid=""
  return "$status"
}

mount_fs() {
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" "$powercut_fs" -f "$backing" "$mnt" \
    >>"$work/powercut-fs.log" 2>&1 &
  daemon_pid=$!
  local attempt
  for attempt in $(seq 200); do
    mounted "$mnt" && return 0
    kill -0 "$daemon_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "test-power-cuts.sh: powercut-fs did not mount (see $work/powercut-fs.log)" >&2
  exit 1
}

cleanup() {
  kill_machine
  sleep 0.2
  mounted "$mnt" && umount -l "$mnt" 2>/dev/null
  [ -n "$daemon_pid" ] && kill -KILL "$daemon_pid" 2>/dev/null
  if [ "${POWERCUT_KEEP:-}" = yes ] || [ "${keep_work:-no}" = yes ]; then
    echo "work folder kept: $work"
  elif ! findmnt -rn -o TARGET | grep -q "^$work/"; then
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

control() { cat "$mnt/.powercut-control"; }
status_value() { control | sed -n -E "s/^$1 //p"; }
command_fs() { printf '%s' "$1" >"$mnt/.powercut-control"; }

# The server of this namespace, as setup-firebird.sh lays out the test
# machine's: the service NorvikFireXBirdServer runs bin/fbsrvvlmr -p 3051,
# which starts Debian's server binary under that name with this root: its
# own copies of the configuration and the security database, its own lock
# folder.
server_root="$work/firebird"
mkdir -p "$server_root/bin" "$server_root/libexec" "$server_root/lock"
firebird_lib=/usr/lib/x86_64-linux-gnu/firebird/3.0
for entry in "$firebird_lib"/*; do
  case "$(basename "$entry")" in
    *.conf) ;;
    intl) cp -rL "$entry" "$server_root/intl" ;;
    *) ln -s "$entry" "$server_root/$(basename "$entry")" ;;
  esac
done
cp /etc/firebird/3.0/{firebird,databases,plugins,fbtrace}.conf "$server_root/"
cp /var/lib/firebird/3.0/system/security3.fdb "$server_root/security3.fdb"
sed -i -E "s/^#? ?RemoteServicePort = .*/RemoteServicePort = $port/" "$server_root/firebird.conf"
printf '\nSecurityDatabase = %s\n' "$server_root/security3.fdb" >>"$server_root/firebird.conf"
sed -i -E "s#^security.db = .*#security.db = $server_root/security3.fdb#" "$server_root/databases.conf"
grep -q "^RemoteBindAddress = localhost\$" "$server_root/firebird.conf" ||
  { echo "test-power-cuts.sh: the server would not bind to localhost only" >&2; exit 1; }
cp /usr/sbin/firebird "$server_root/libexec/fbsrvvlmr"
cat >"$server_root/bin/fbsrvvlmr" <<START
#!/bin/sh
# This namespace's Firebird server; takes the "-p $port" of its service.
export FIREBIRD="$server_root" FIREBIRD_LOCK="$server_root/lock" FIREBIRD_TMP="$server_root/lock"
exec "$server_root/libexec/fbsrvvlmr"
START
chmod 755 "$server_root/bin/fbsrvvlmr"
chown -R firebird:firebird "$server_root"

export VELMORA_REGISTRY_FILE="$work/registry.reg"
cat >"$VELMORA_REGISTRY_FILE" <<REG
REGEDIT4

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NorvikFireXBirdServer]
"DisplayName"="Velmora Firebird server"
"ImagePath"="$server_root/bin/fbsrvvlmr -p $port"
"ObjectName"="firebird"
REG
chmod 644 "$VELMORA_REGISTRY_FILE"

fb_service() {
  "$service_tool" "$1" NorvikFireXBirdServer ${2:+--wait-port "$port" --timeout-ms 20000} >/dev/null
}
fb_service start wait

export ISC_USER=SYSDBA ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD"
database="localhost/$port:$installation/DB_Data/Velmora.fdb"
value() {
  printf 'set list on;\n%s;\n' "$2" | isql-fb -q "$1" 2>>"$work/isql.err" |
    sed -n -E 's/^[A-Z_$]+ +//p' | head -n 1
}

# The updater's own copy, outside the mount: its log folder (Logs beside
# it) is this sweep's alone, and a frozen mount cannot take the program
# from under the processes that are killed.
mkdir -p "$work/bin"
cp "$update" "$ibescript" "$work/bin/"
preload=""
[ "${POWERCUT_FORWARD_SYNCFS:-no}" = yes ] && preload="$forwarder"
run_updater() {
  LD_PRELOAD="$preload" POWERCUT_CONTROL="$mnt/.powercut-control" \
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:verify_asan_link_order=0" \
    "$work/bin/velmora-update" "$@" </dev/null
}

# The installation as it is before any run, on the disk; forced writes as
# asked.
FIREBIRD_TEST_PORT="$port" "$sample" "$pristine/Velmora" >/dev/null
pristine_database="localhost/$port:$pristine/Velmora/DB_Data/Velmora.fdb"
gfix -write "$([ "$forced_writes" = on ] && echo sync || echo async)" "$pristine_database"
fb_service stop
cp -a "$pristine/Velmora/Program" "$work/program-old"

# A tree as the checks compare it: names, kinds, modes, owners, sizes and
# each file's SHA-256.
listing() {
  (cd "$1" && find . -printf '%P %y %m %U:%G %s\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# A new installation in the backing folder, the server running.
lay_out() {
  mounted "$mnt" && { echo "test-power-cuts.sh: $mnt is still mounted" >&2; exit 1; }
  findmnt -rn -o TARGET | grep -q "^$backing" && { echo "test-power-cuts.sh: something is mounted in $backing" >&2; exit 1; }
  rm -rf --one-file-system "$backing"
  mkdir "$backing"
  chmod 755 "$backing"
  cp -a "$pristine/Velmora" "$backing/Velmora"
  mount_fs
  fb_service start wait
}

# The whole run without a cut: how many flushes, how long, and the new
# Program.
started=$SECONDS
lay_out
reference_start=$SECONDS
reference_exit=0
run_updater --yes --users proceed "$installation" >"$work/reference.out" 2>&1 || reference_exit=$?
reference_seconds=$((SECONDS - reference_start))
total_flushes="$(status_value flushes)"
folder_flushes="$(status_value folder-flushes)"
filesystem_flushes="$(status_value filesystem-flushes)"
reference_status="$(control | tr '\n' ' ')"
new_version="$(value "$database" "select VERSIO || '.' || SUB_VERSIO as V from ATTRS")"
fb_service stop
unmount_fs
if [ "$reference_exit" != 0 ] || [ "$new_version" != 8.0 ]; then
  echo "the run without a cut ended with exit code $reference_exit, the database at '$new_version'" >&2
  keep_work=yes
  exit 1
fi
cp -a "$backing/Velmora/Program" "$work/program-new"
echo "run without a cut: ${reference_seconds} s, $reference_status"
echo "database forced writes: $forced_writes; cuts: $moment the flush$torn_word"

# The cut points: "arm COMMAND" (a cut the file system makes at a flush)
# or "delay MS" (a cut this script makes after a delay into the run).
points=()
last_sequential=$((flushes_wanted < total_flushes ? flushes_wanted : total_flushes))
for n in $(seq 1 "$last_sequential"); do points+=("arm cut-$moment $n$torn_word"); done
if [ "$own_wanted" = yes ]; then
  for n in $(seq 1 "$folder_flushes"); do
    points+=("arm cut-before $n folder-flushes$torn_word" "arm cut-at $n folder-flushes$torn_word")
  done
  for n in $(seq 1 "$filesystem_flushes"); do
    points+=("arm cut-before $n filesystem-flushes$torn_word" "arm cut-at $n filesystem-flushes$torn_word")
  done
fi
# Spread over the flushes after the first ones, the last at the run's last.
previous=$last_sequential
for k in $(seq 1 "$spread_wanted"); do
  n=$((last_sequential + (total_flushes - last_sequential) * k / spread_wanted))
  [ "$n" -gt "$previous" ] && points+=("arm cut-$moment $n$torn_word") && previous=$n
done
RANDOM="$seed"
for k in $(seq 1 "$random_wanted"); do
  # Up to the run's length and a little past its end.
  points+=("delay $(((RANDOM * 32768 + RANDOM) % ((reference_seconds + 5) * 1000)))")
done
if [ -n "${POWERCUT_POINTS:-}" ]; then
  points=()
  IFS=';' read -r -a chosen <<<"$POWERCUT_POINTS"
  for point in "${chosen[@]}"; do
    case "$point" in
      delay\ *) points+=("$point") ;;
      cut-at\ * | cut-before\ *) points+=("arm $point") ;;
      *) echo "test-power-cuts.sh: not a cut point: $point" >&2; exit 64 ;;
    esac
  done
fi

tried=0
held=0
journal_last() { [ -f "$mnt/Velmora.journal" ] && awk -F '\t' 'NF { last = $1 } END { print last }' "$mnt/Velmora.journal" | tr -d '\r'; }
shutdown_mode() { value "$database" "select MON\$SHUTDOWN_MODE as M from MON\$DATABASE"; }

# Which whole installation Program is: old, new, or mixed.
program_state() {
  local listing
  listing="$(listing "$installation/Program" 2>/dev/null)" || { echo missing; return; }
  if [ "$listing" = "$(listing "$work/program-old")" ]; then echo old
  elif [ "$listing" = "$(listing "$work/program-new")" ]; then echo new
  else echo mixed; fi
}
database_state() {
  local version
  version="$(value "$database" "select VERSIO as V from ATTRS")"
  case "$version" in
    7) echo old ;;
    8) [ "$(value "$database" "select VERSIO || '.' || SUB_VERSIO as V from ATTRS")" = 8.0 ] && echo new || echo "at $version" ;;
    "") echo unreadable ;;
    *) echo "at $version" ;;
  esac
}

number=0
for point in "${points[@]}"; do
  number=$((number + 1))
  tried=$((tried + 1))
  kind="${point%% *}"
  amount="${point#* }"
  folder="$work/points/$number"
  mkdir -p "$folder"
  point_start=$SECONDS
  lay_out
  if [ "$kind" = arm ]; then
    label="$amount"
    command_fs "$amount"
  else
    label="cut after $((amount / 1000)).$(printf '%03d' $((amount % 1000))) s$torn_word"
  fi
  run_updater --yes --users proceed "$installation" >"$folder/run.out" 2>&1 &
  run_pid=$!
  if [ "$kind" = delay ]; then
    sleep "$((amount / 1000)).$(printf '%03d' $((amount % 1000)))"
    command_fs "cut$torn_word"
  fi
  # The cut freezes the mount; a run that ends first had fewer flushes.
  while [ "$(status_value state)" != frozen ] && kill -0 "$run_pid" 2>/dev/null; do sleep 0.05; done
  cut_flushes="$(status_value flushes)"
  if [ "$(status_value state)" != frozen ]; then
    run_exit=0
    wait "$run_pid" || run_exit=$?
    printf '%-40s the run ended (exit code %s) after %s flushes, before the cut\n' "$label" "$run_exit" \
      "$cut_flushes"
    [ "$run_exit" = 0 ] || keep_work=yes
    tried=$((tried - 1))
    kill_machine
    unmount_fs || true
    continue
  fi
  kill_machine
  wait "$run_pid" 2>/dev/null || true
  daemon_exit=0
  unmount_fs || daemon_exit=$?
  # What the cut left, kept should the point not hold.
  cp -a "$backing" "$folder/after-cut"

  # After the power comes back.
  mount_fs
  journal_at_cut="$(journal_last || true)"
  fb_service start wait
  before_recovery="$(listing "$mnt")"
  recover_exit=0
  run_updater --recover "$installation" >"$folder/recover.out" 2>&1 || recover_exit=$?
  if [ "$recover_exit" != 0 ] && grep -q -- "--keep-installed" "$folder/recover.out"; then
    # The run died after installing everything: the console asks for a
    # choice, having changed nothing; the installed update is kept.
    refused_unchanged=no
    [ "$before_recovery" = "$(listing "$mnt")" ] && refused_unchanged=yes
    recover_exit=0
    run_updater --recover --keep-installed "$installation" >>"$folder/recover.out" 2>&1 || recover_exit=$?
    [ "$refused_unchanged" = no ] && recover_exit="$recover_exit (the refusal changed files)"
  fi

  problems=()
  [ "$daemon_exit" = 0 ] || problems+=("powercut-fs ended with $daemon_exit")
  programs="$(program_state)"
  if [ "$recover_exit" != 0 ]; then
    if [ "$before_recovery" = "$(listing "$mnt")" ] && [ "$refusals" = hold ]; then
      verdict="held: the recovery refused (exit $recover_exit) and changed nothing"
      [ "${#problems[@]}" = 0 ] && held=$((held + 1)) && rm -rf --one-file-system "$folder/after-cut"
      printf '%-40s %-38s %s\n' "$label" "journal after the cut: ${journal_at_cut:-none}" "$verdict"
      grep -v '^\s*$' "$folder/recover.out" | tail -n 2 | sed 's/^/    /'
      fb_service stop || true
      unmount_fs || true
      continue
    fi
    if [ "$before_recovery" = "$(listing "$mnt")" ]; then
      problems+=("the recovery refused (exit $recover_exit), where POWERCUT_REFUSALS=fail wants it done")
      grep -v '^\s*$' "$folder/recover.out" | tail -n 2 | sed 's/^/    /'
    else
      problems+=("the recovery failed (exit $recover_exit) and changed files")
    fi
  fi
  databases="$(database_state)"
  journal_now="$(journal_last || true)"
  # No journal at all: the run died before its first record was durable,
  # which it writes before it changes anything.
  case "$journal_now/$programs/$databases" in
    closed/* | /old/old) ;;
    *) problems+=("journal ${journal_now:-missing}, not closed") ;;
  esac
  case "$programs/$databases" in
    old/old | new/new) ;;
    *) problems+=("Program $programs, database $databases") ;;
  esac
  gfix_out="$(gfix -v -full "$database" 2>&1)" || problems+=("gfix failed")
  [ -z "$gfix_out" ] || { problems+=("gfix: $(echo "$gfix_out" | head -n 1)"); echo "$gfix_out" >"$folder/gfix.out"; }
  mode="$(shutdown_mode)"
  [ "$mode" = 0 ] || problems+=("database shutdown mode ${mode:-unreadable}")
  next_exit=0
  run_updater --yes --users proceed "$installation" >"$folder/next.out" 2>&1 || next_exit=$?
  case "$programs/$next_exit" in
    old/0 | new/2) ;;
    *) problems+=("the following update ended with exit code $next_exit") ;;
  esac
  fb_service stop || true
  unmount_fs || problems+=("powercut-fs ended badly after the checks")
  seconds=$((SECONDS - point_start))
  if [ "${#problems[@]}" = 0 ]; then
    held=$((held + 1))
    verdict="held: $programs, recovered, next update $next_exit"
    rm -rf --one-file-system "$folder/after-cut"
  else
    verdict="NOT HELD: $(IFS=';'; echo "${problems[*]}")"
    keep_work=yes
  fi
  printf '%-40s %-38s %s (%s s)\n' "$label" "journal after the cut: ${journal_at_cut:-none}" "$verdict" "$seconds"
done

echo "cut points tried: $tried, held: $held ($((SECONDS - started)) s)"
[ "$tried" = "$held" ]
