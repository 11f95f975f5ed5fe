# Shared by scripts/firebird4-root.sh, scripts/test-server-matrix.sh and
# scripts/test-firebird4.sh: Debian roots holding one Firebird release each,
# run in namespaces of their own, and the cells of the server matrix that
# run the updater against them. Sourced, never run; it is sourced inside
# the roots too (the scripts folder is mounted there read-only), where the
# cells' own steps run.
#
# A root (made by debootstrap, cached under /var/tmp):
#   3.0  Debian 12 "bookworm", firebird3.0-server   /var/tmp/velmora-fb3-root
#   4.0  Debian 13 "trixie",   firebird4.0-server   /var/tmp/velmora-fb4-root
# FIREBIRD3_ROOT and FIREBIRD4_ROOT move them. A root is used again when its
# stamp (.velmora-root) holds the hash of what made it (suite, packages and
# this recipe); else it is made anew. It runs in a mount, process and network
# namespace of its own (loopback only; slirp4netns gives the way out while
# packages are installed), so its server on port 3051 never meets this
# machine's test server, and the updater's "end the processes named ..."
# sees only the root's processes. Nothing starts a service by itself in a
# root (policy-rc.d), and no init is running there.
#
# A cell: one Firebird release in one server mode under one registration of
# the server: the application's own service "NorvikFireXBirdServer" with
# /opt/QPX/Firebird/bin/fbsrvvlmr (kind SUPER by its name) or
# /opt/QPX/Firebird/bin/fb_inet_srvvlmr (kind CLASSIC), or the standard
# instance of an installation by the installer, whose guardian service
# "FirebirdGuardianDefaultInstance" is stopped and started. A cell lays out a
# fresh sample installation, attaches clients and runs the updater's steps
# (matrix_cell_inside); each step's outcome goes into the cell's results
# folder, from which matrix_print_table makes the table.

matrix_lib_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=test-settings.sh
source "$matrix_lib_dir/test-settings.sh"

matrix_mirror=http://deb.debian.org/debian
matrix_security_mirror=http://deb.debian.org/debian-security
# Where the scripts, the programs and a cell's results are seen inside a root.
matrix_inside=/opt/velmora-matrix

# ---------------------------------------------------------------------------
# The roots

# Sets the fb_* variables of a Firebird release: where its root lies, what
# makes it and where Debian puts the server's files inside it.
fbroot_settings() {
  fb_version="$1"
  case "$fb_version" in
    3.0)
      fb_suite=bookworm
      fb_root="${FIREBIRD3_ROOT:-/var/tmp/velmora-fb3-root}"
      fb_packages=(firebird3.0-server firebird3.0-utils libgcrypt20 procps)
      fb_etc=/etc/firebird/3.0
      # The file that holds RemoteServicePort (4.0 includes a file of its own).
      fb_port_conf=/etc/firebird/3.0/firebird.conf
      # The server binary and the guardian as Debian starts them.
      fb_server=/usr/sbin/firebird
      fb_guardian=/usr/sbin/fbguard
      fb_security=/var/lib/firebird/3.0/system/security3.fdb
      fb_run=/run/firebird3.0
      fb_log=/var/log/firebird/firebird3.0.log
      ;;
    4.0)
      fb_suite=trixie
      fb_root="${FIREBIRD4_ROOT:-/var/tmp/velmora-fb4-root}"
      fb_packages=(firebird4.0-server firebird4.0-utils libgcrypt20 procps)
      fb_etc=/etc/firebird/4.0
      fb_port_conf=/etc/firebird/4.0/service-port.conf
      # /usr/sbin/firebird and /usr/sbin/fbguard are Debian's wrapper, which
      # picks the program by its own name and sets FIREBIRD: the server
      # binary itself lies here.
      fb_server=/usr/lib/firebird/4.0/bin/firebird
      fb_guardian=/usr/sbin/fbguard
      fb_security=/var/lib/firebird/4.0/system/security4.fdb
      fb_run=/run/firebird4.0
      fb_log=/var/log/firebird/firebird4.0.log
      ;;
    *)
      echo "server-matrix: no Firebird release \"$fb_version\" (3.0 or 4.0)" >&2
      return 64
      ;;
  esac
}

# The server's root (FIREBIRD) as Debian lays it out: the folder of
# firebird.msg under the multiarch library folder. Inside a root.
fbroot_firebird_home() {
  local message
  for message in /usr/lib/*/firebird/"$fb_version"/firebird.msg; do
    [ -f "$message" ] && { dirname "$message"; return 0; }
  done
  echo "server-matrix: no Firebird $fb_version root under /usr/lib" >&2
  return 1
}

# Installs the packages of this machine that are missing; apt's output only
# when it fails.
matrix_host_packages() {
  local missing=() p log
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  log="$(mktemp)"
  # Package lists older than the archive's files fail the first try.
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >"$log" 2>&1 &&
     ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
           --no-install-recommends "${missing[@]}"; } >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    echo "server-matrix: cannot install ${missing[*]}" >&2
    return 1
  fi
  rm -f "$log"
}

# What this machine needs to make and run the roots.
fbroot_host_tools() {
  matrix_host_packages debootstrap slirp4netns iproute2 util-linux procps
}

# One run of the matrix's scripts at a time: they share the roots. The lock
# goes with the process.
matrix_lock() {
  exec 9>>/var/tmp/velmora-server-matrix.lock
  if ! flock -n 9; then
    echo "server-matrix: waiting for another run of the server matrix to end"
    flock 9
  fi
}

# Removes a tree, never through a mount at or below it (a bind mount of
# the same file system included) nor onto another file system; links are
# removed, never followed.
matrix_remove_tree() {
  local tree="$1"
  [ -e "$tree" ] || [ -L "$tree" ] || return 0
  if awk -v t="$tree" '$2 == t || index($2, t "/") == 1 { found = 1 } END { exit !found }' \
      /proc/self/mounts; then
    echo "server-matrix: something is mounted at or under $tree; not removing it" >&2
    return 1
  fi
  rm -rf --one-file-system "$tree"
}

fbroot_remove() {
  matrix_remove_tree "$1"
}

# The packages' installation, inside the root with the way out.
fbroot_install_inside() {
  export DEBIAN_FRONTEND=noninteractive
  local log=/var/log/velmora-root-install.log
  if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@"; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    return 1
  fi
  apt-get clean
}

# The hash of everything that makes a root: a change in any of them makes
# it anew.
fbroot_inputs_hash() {
  {
    printf '%s\n' "$fb_suite" "$matrix_mirror" "$matrix_security_mirror" "${fb_packages[@]}"
    declare -f fbroot_make fbroot_install_inside fbroot_run
  } | sha256sum | cut -d' ' -f1
}

# Makes the root of a release unless a complete one of the same inputs is
# there. Prints what it did.
fbroot_make() {
  fbroot_settings "$1" || return
  local stamp="$fb_root/.velmora-root" wanted started=$SECONDS log
  wanted="$(fbroot_inputs_hash)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    echo "server-matrix: Firebird $fb_version root $fb_root is complete; using it again"
    return 0
  fi
  fbroot_host_tools || return
  fbroot_remove "$fb_root" || return
  mkdir -p "$(dirname "$fb_root")"
  log="$(mktemp)"
  if ! debootstrap --variant=minbase "$fb_suite" "$fb_root" "$matrix_mirror" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    echo "server-matrix: debootstrap of $fb_suite into $fb_root failed" >&2
    return 1
  fi
  rm -f "$log"
  cat >"$fb_root/etc/apt/sources.list" <<SOURCES
deb $matrix_mirror $fb_suite main
deb $matrix_mirror $fb_suite-updates main
deb $matrix_security_mirror $fb_suite-security main
SOURCES
  rm -f "$fb_root/etc/apt/sources.list.d/debian.sources"
  cp /etc/resolv.conf "$fb_root/etc/resolv.conf"
  # As the installer writes it: localhost is ::1 as well.
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$fb_root/etc/hosts"
  # No package starts its service here: the servers run when a cell runs them.
  printf '#!/bin/sh\nexit 101\n' >"$fb_root/usr/sbin/policy-rc.d"
  chmod 755 "$fb_root/usr/sbin/policy-rc.d"
  if ! fbroot_run "$fb_root" network "" \
      "source $matrix_inside/scripts/server-matrix-lib.sh && fbroot_install_inside \"\$@\"" \
      "${fb_packages[@]}"; then
    echo "server-matrix: installing ${fb_packages[*]} into $fb_root failed" >&2
    return 1
  fi
  if [ ! -x "$fb_root$fb_server" ] || [ ! -e "$fb_root$fb_guardian" ] ||
     [ ! -f "$fb_root$fb_security" ]; then
    echo "server-matrix: $fb_root lacks $fb_server, $fb_guardian or $fb_security" >&2
    return 1
  fi
  echo "$wanted" >"$stamp"
  echo "server-matrix: Firebird $fb_version root $fb_root made in $((SECONDS - started)) s"
}

# Runs a bash command line inside a root, in namespaces of its own:
#
#   fbroot_run ROOT network|loopback RESULTS COMMAND [ARGUMENTS...]
#
# The root is a mount of its own with fresh /proc, /sys, /dev/shm, /tmp and
# /run; this scripts folder is seen read-only at /opt/velmora-matrix/scripts,
# and RESULTS (a folder of this machine, or empty) at
# /opt/velmora-matrix/results. "network" gives the way out through
# slirp4netns, "loopback" the loopback alone. The environment is a fresh one
# but for FIREBIRD_TEST_PASSWORD and FIREBIRD_TEST_PORT, which pass by
# environment, never by a command line. When COMMAND ends, every process of
# the root ends with it.
fbroot_run() {
  local root="$1" network="$2" results="$3"
  shift 3
  local inside
  inside=$(cat <<'INSIDE'
set -euo pipefail
root="$1" network="$2" results="$3" scripts="$4" mounts="$5" command="$6"
shift 6
mount --make-rprivate /
# The root is a mount of its own, as a machine's root is: the updater tells
# a local drive by the mount that holds a folder.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=755 tmpfs "$root/run"
mkdir -p "$root$mounts/scripts" "$root$mounts/results"
mount --bind "$scripts" "$root$mounts/scripts"
mount -o remount,bind,ro "$root$mounts/scripts"
[ -z "$results" ] || mount --bind "$results" "$root$mounts/results"
ip link set lo up
if [ "$network" = network ]; then
  # The way out comes up once slirp4netns (outside) has made tap0.
  for _ in $(seq 100); do ip link show tap0 >/dev/null 2>&1 && break; sleep 0.1; done
fi
# A fresh environment; the password passes by environment alone.
names=()
while IFS= read -r name; do names+=("$name"); done < <(compgen -e)
for name in "${names[@]}"; do
  case "$name" in
    FIREBIRD_TEST_PASSWORD|FIREBIRD_TEST_PORT) ;;
    *) unset "$name" 2>/dev/null || true ;;
  esac
done
export HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb LANG=C.UTF-8
cd /
exec chroot "$root" /bin/bash -c "$command" fbroot "$@"
INSIDE
)
  unshare --mount --net --pid --fork --kill-child \
    bash -c "$inside" inside "$root" "$network" "$results" "$matrix_lib_dir" "$matrix_inside" \
    "$@" &
  local runner=$! slirp="" namespace_pid="" status=0
  if [ "$network" = network ]; then
    # The namespace is the child of unshare; slirp4netns joins its network.
    for _ in $(seq 100); do
      namespace_pid="$(pgrep -P "$runner" | head -n 1 || true)"
      [ -n "$namespace_pid" ] && break
      sleep 0.1
    done
    slirp4netns --configure --mtu=65520 --disable-host-loopback "$namespace_pid" tap0 \
      >/dev/null 2>&1 &
    slirp=$!
  fi
  wait "$runner" || status=$?
  if [ -n "$slirp" ]; then
    kill "$slirp" 2>/dev/null || true
    wait "$slirp" 2>/dev/null || true
  fi
  return "$status"
}

# ---------------------------------------------------------------------------
# The programs

# A Release build of the programs the cells run, built on this machine
# (Debian 12) and run unchanged in both roots. MATRIX_BUILD_DIR moves it.
matrix_build() {
  local top build
  top="$(cd "$matrix_lib_dir/.." && pwd)"
  build="${MATRIX_BUILD_DIR:-$top/build-matrix}"
  matrix_host_packages cmake g++ make firebird-dev libgcrypt20-dev || return
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  fi
  local log
  log="$(mktemp)"
  if ! cmake --build "$build" -j"$(nproc)" --target velmora-update velmora-sample velmora-service \
      >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    echo "server-matrix: the build in $build failed" >&2
    return 1
  fi
  rm -f "$log"
  matrix_build_dir="$build"
}

# Copies the built programs into a root: /opt/velmora-matrix/bin, with the
# executor beside velmora-update and the sample tools beside velmora-sample.
matrix_install_programs() {
  local root="$1" bin="$1$matrix_inside/bin"
  matrix_remove_tree "$bin" || return
  mkdir -p "$bin"
  cp "$matrix_build_dir/cli/velmora-update" "$matrix_build_dir/cli/IBEScript.so" \
     "$matrix_build_dir/tools/velmora-service" "$matrix_build_dir/tools/velmora-sample" \
     "$matrix_build_dir/tools/velmora-sample-installation" \
     "$matrix_build_dir/tools/make-sample-database.sh" "$bin/"
  chmod 755 "$bin"/velmora-update "$bin"/velmora-service "$bin"/velmora-sample \
    "$bin"/velmora-sample-installation
}

# ---------------------------------------------------------------------------
# The cells

# The meaningful cells of a release, one a line: "<layout> <mode>".
#   own       the own service, /opt/QPX/Firebird/bin/fbsrvvlmr: any mode (since
#             Firebird 3 one executable runs them all, and the name stays)
#   classic   the own service, /opt/QPX/Firebird/bin/fb_inet_srvvlmr: Classic
#             alone (the name is Firebird 2's Classic server's, which ran
#             nothing else)
#   standard  the installer's standard instance under its guardian: any mode
matrix_cells() {
  printf '%s\n' "own Super" "own SuperClassic" "own Classic" "classic Classic" \
    "standard Super" "standard SuperClassic" "standard Classic"
}

matrix_cell_name() {  # VERSION LAYOUT MODE
  echo "fb$1-$2-$3"
}

# Runs one cell in the root of its release; its results go into
# RESULTS/<cell name>. Returns non-zero when a step failed.
matrix_run_cell() {
  local version="$1" layout="$2" mode="$3" results="$4"
  fbroot_settings "$version" || return
  local name folder
  name="$(matrix_cell_name "$version" "$layout" "$mode")"
  folder="$results/$name"
  matrix_remove_tree "$folder" || return
  mkdir -p "$folder"
  local started=$SECONDS status=0
  fbroot_run "$fb_root" loopback "$folder" \
    "source $matrix_inside/scripts/server-matrix-lib.sh && matrix_cell_inside \"\$@\"" \
    "$version" "$layout" "$mode" >"$folder/cell.out" 2>&1 || status=$?
  echo "$((SECONDS - started))" >"$folder/seconds"
  if [ ! -s "$folder/steps" ]; then
    printf 'setup\tok\tno result (exit %s)\tFAIL\tsee cell.out\n' "$status" >>"$folder/steps"
  fi
  ! grep -q $'\tFAIL\t' "$folder/steps"
}

# The table of the cells in RESULTS, one line each, in the order given.
matrix_print_table() {
  local results="$1"
  shift
  local failed=0 cell steps line verdict seconds
  printf '%-28s %-9s %-9s %-9s %-9s %-13s %-13s %6s  %s\n' \
    cell check stop update again reconnect writer seconds result
  for cell in "$@"; do
    steps="$results/$cell/steps"
    line=""
    verdict=PASS
    for step in check stop update again reconnect writer; do
      local got="" mark=""
      if [ -f "$steps" ]; then
        got="$(awk -F'\t' -v s="$step" '$1 == s { print $3 }' "$steps" | tail -n 1)"
        mark="$(awk -F'\t' -v s="$step" '$1 == s { print $4 }' "$steps" | tail -n 1)"
      fi
      [ -n "$mark" ] || { got="-"; mark="FAIL"; }
      [ "$mark" = PASS ] || verdict=FAIL
      case "$step" in
        reconnect|writer) line+="$(printf '%-13s ' "$got $mark")" ;;
        *) line+="$(printf '%-9s ' "$got $mark")" ;;
      esac
    done
    grep -q $'\tFAIL\t' "$steps" 2>/dev/null && verdict=FAIL
    seconds="$(cat "$results/$cell/seconds" 2>/dev/null || echo "?")"
    [ "$verdict" = PASS ] || failed=$((failed + 1))
    printf '%-28s %s%6s  %s\n' "$cell" "$line" "$seconds" "$verdict"
  done
  for cell in "$@"; do
    steps="$results/$cell/steps"
    if grep -q $'\tFAIL\t' "$steps" 2>/dev/null; then
      echo "--- $cell:"
      awk -F'\t' '$4 == "FAIL" { printf "    %s: expected %s, got %s. %s\n", $1, $2, $3, $5 }' "$steps"
    fi
  done
  return "$failed"
}

# --- Inside a root, in the cell's namespaces --------------------------------

cell_out="$matrix_inside/results"
cell_bin="$matrix_inside/bin"
cell_port="$FIREBIRD_TEST_PORT"
cell_registry=/etc/opt/QPX/registry.reg
cell_work=/var/tmp/velmora-cell
cell_program="$cell_work/Velmora"
cell_database="$cell_program/DB_Data/Velmora.fdb"
cell_connection="localhost/$cell_port:$cell_database"

# A step's outcome: NAME EXPECTED GOT CONDITIONS [DETAIL]; PASS when GOT is
# EXPECTED and CONDITIONS (what else the step must have left) is "yes".
cell_step() {
  local verdict=PASS
  [ "$2" = "$3" ] && [ "$4" = yes ] || verdict=FAIL
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$verdict" "${5:-}" >>"$cell_out/steps"
  echo "step $1: expected $2, got $3: $verdict${5:+ ($5)}"
}

# "yes" when every argument is "yes".
cell_all() {
  local each
  for each in "$@"; do [ "$each" = yes ] || { echo no; return; }; done
  echo yes
}

# "yes" when A equals B.
cell_is() {
  if [ "$1" = "$2" ]; then echo yes; else echo no; fi
}

# Whether a server listens on the port, and the port's sockets by state, as
# the kernel has them (a listener that cannot bind shows here).
cell_listening() {
  local hex
  hex="$(printf '%04X' "$cell_port")"
  if awk -v p=":$hex" 'NR > 1 && $4 == "0A" && substr($2, length($2) - 4) == p'       /proc/net/tcp /proc/net/tcp6 | grep -q .; then
    echo yes
  else
    echo no
  fi
}

cell_port_sockets() {
  local hex
  hex="$(printf '%04X' "$cell_port")"
  awk -v p=":$hex" 'NR > 1 && (substr($2, length($2) - 4) == p) {
      names["01"] = "ESTABLISHED"; names["05"] = "FIN_WAIT2"; names["06"] = "TIME_WAIT";
      names["08"] = "CLOSE_WAIT"; names["0A"] = "LISTEN"; names["04"] = "FIN_WAIT1";
      state = ($4 in names) ? names[$4] : $4; count[state]++ }
    END { for (s in count) printf "%s%s %d", (n++ ? ", " : ""), s, count[s]; if (!n) printf "none" }' \
    /proc/net/tcp /proc/net/tcp6
}

# A setup that failed ends the cell.
cell_fail_setup() {
  cell_step setup ok failed no "$1"
  cell_keep_logs
  exit 1
}

# The updater's logs, the service's and the server's own into the results,
# with the cell's registry file.
cell_keep_logs() {
  cp "$cell_registry" "$cell_out/registry.reg" 2>/dev/null || true
  cp -r "$cell_bin/Logs" "$cell_out/updater-logs" 2>/dev/null || true
  [ -z "${cell_service:-}" ] ||
    cp /var/log/velmora-services/"$cell_service".log "$cell_out/service.log" 2>/dev/null || true
  [ -z "${fb_log:-}" ] || cp "$fb_log" "$cell_out/firebird.log" 2>/dev/null || true
}

# Sets "NAME = VALUE" in a Firebird configuration file as the only active
# line of NAME: in place of the commented default when there is one.
cell_conf_set() {
  local file="$1" name="$2" value="$3"
  sed -i -E "/^[[:space:]]*$name[[:space:]]*=/d" "$file"
  if grep -qE "^#[[:space:]]*$name[[:space:]]*=" "$file"; then
    sed -i -E "0,/^#[[:space:]]*$name[[:space:]]*=.*/s//$name = $value/" "$file"
  else
    printf '\n%s = %s\n' "$name" "$value" >>"$file"
  fi
}

# Random letters and digits, for the clients' passwords of one cell.
cell_random_password() {
  local word
  word="$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)"
  echo "$word"
}

# A value from the database as SYSDBA (the first line of the answer,
# trimmed), or "error: <the first error line>".
cell_sql_value() {
  local sql="$1" answer
  if answer="$(printf 'set heading off;\n%s;\n' "$sql" |
      ISC_USER=SYSDBA ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" isql-fb -q "$cell_connection" 2>&1)" &&
     ! grep -q "^Statement failed\|^Use CONNECT\|SQLSTATE" <<<"$answer"; then
    sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//; /^$/d' <<<"$answer" | head -n 1
  else
    echo "error: $(grep -v '^[[:space:]]*$' <<<"$answer" | head -n 2 | tr '\n' ' ')"
  fi
}

# The database version as the sample stores it: VERSIO, and SUB_VERSIO
# from 8.0 on (7.1's ATTRS has VERSIO alone).
cell_database_version() {
  local minor
  minor="$(cell_sql_value "select count(*) from RDB\$RELATION_FIELDS where RDB\$RELATION_NAME = 'ATTRS' and RDB\$FIELD_NAME = 'SUB_VERSIO'")"
  if [ "$minor" = 1 ]; then
    cell_sql_value "select VERSIO || '.' || SUB_VERSIO from ATTRS"
  elif [ "$minor" = 0 ]; then
    cell_sql_value "select VERSIO from ATTRS"
  else
    echo "$minor"
  fi
}

# Waits until FILE holds TEXT; false after SECONDS.
cell_wait_for() {
  local file="$1" text="$2" seconds="${3:-30}" i
  for i in $(seq $((seconds * 10))); do
    grep -q -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The server's configuration for the cell: port, localhost, the mode, and the
# SYSDBA, CLERK and WRITER passwords in the security database (embedded, as
# the server's user, before the server starts).
cell_configure_server() {
  local mode="$1" home="$2"
  cell_conf_set "$fb_port_conf" RemoteServicePort "$cell_port"
  cell_conf_set "$fb_etc/firebird.conf" ServerMode "$mode"
  grep -q "^RemoteBindAddress = localhost\$" "$fb_etc/firebird.conf" ||
    cell_fail_setup "$fb_etc/firebird.conf does not bind the server to localhost"
  mkdir -p "$fb_run"
  chown firebird:firebird "$fb_run"
  chmod 0770 "$fb_run"
  # The server's own log, of this cell alone; the server writes it as its
  # user (a client run as root may have made it first).
  mkdir -p "$(dirname "$fb_log")"
  : >"$fb_log"
  chown firebird:firebird "$fb_log"
  chmod 0660 "$fb_log"
  # The SQL goes in on standard input: no password stands on a command line.
  local quoted="${FIREBIRD_TEST_PASSWORD//\'/\'\'}" answer
  if ! answer="$(printf "%s\n" \
        "create or alter user SYSDBA password '$quoted' using plugin Srp;" \
        "create or alter user CLERK password '$cell_clerk_password' using plugin Srp;" \
        "create or alter user WRITER password '$cell_writer_password' using plugin Srp;" \
        "commit;" |
      setpriv --reuid=firebird --regid=firebird --init-groups \
        env FIREBIRD="$home" isql-fb -q -bail -user SYSDBA "$fb_security" 2>&1)" ||
     [ -n "$answer" ]; then
    cell_fail_setup "the users could not be set in $fb_security: $answer"
  fi
}

# The server's files and the registry of the cell's layout.
cell_lay_out_server() {
  local layout="$1" home="$2"
  local firebird=/opt/QPX/Firebird service image
  matrix_remove_tree "$firebird" || cell_fail_setup "$firebird cannot be removed"
  mkdir -p "$(dirname "$cell_registry")"
  case "$layout" in
    own|classic)
      local exe=fbsrvvlmr
      [ "$layout" = classic ] && exe=fb_inet_srvvlmr
      mkdir -p "$firebird/bin" "$firebird/libexec"
      # The binary under the application's name (its processes carry that
      # name): a hard link, else a copy; a symbolic link would name its target.
      ln "$fb_server" "$firebird/libexec/$exe" 2>/dev/null || cp -p "$fb_server" "$firebird/libexec/$exe"
      # The configuration where the updater looks for it, in the server's
      # root as on Windows: the file the server really reads.
      ln -s "$fb_etc/firebird.conf" "$firebird/firebird.conf"
      cat >"$firebird/bin/$exe" <<WRAPPER
#!/bin/sh
# The Firebird server of the Velmora installation. Takes "-p <port>", which
# must be the RemoteServicePort of $fb_port_conf. Services start with a clean
# environment: the server's root comes from here.
set -eu
port=""
while [ \$# -gt 0 ]; do
  case "\$1" in
    -p) [ \$# -ge 2 ] || { echo "$exe: -p needs a port" >&2; exit 2; }
        port="\$2"; shift 2 ;;
    *) echo "$exe: unknown switch \$1" >&2; exit 2 ;;
  esac
done
configured=\$(sed -n -E 's/^RemoteServicePort *= *([0-9]+).*/\1/p' "$fb_port_conf" | tail -n 1)
if [ -n "\$port" ] && [ "\$port" != "\${configured:-3050}" ]; then
  echo "$exe: port \$port is not the configured port \${configured:-3050} of $fb_port_conf" >&2
  exit 2
fi
export FIREBIRD="$home"
exec "$firebird/libexec/$exe"
WRAPPER
      chmod 755 "$firebird/bin/$exe"
      service=NorvikFireXBirdServer
      image="$firebird/bin/$exe -p $cell_port"
      printf '%s\n' "REGEDIT4" "" \
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\$service]" \
        "\"DisplayName\"=\"Velmora Firebird server\"" \
        "\"ImagePath\"=\"$image\"" \
        "\"ObjectName\"=\"firebird\"" >"$cell_registry.new"
      ;;
    standard)
      # The installer's key (only its presence counts), the standard
      # instance's server and its guardian, which the updater stops and
      # starts. The key's name as the registry file holds it: UTF-8, its
      # quotes as they are.
      local server_image="$fb_server"
      # Debian 4.0's own server path under the server's root (a link to its
      # wrapper), as the guardian starts it; Debian 12's 3.0 has no such
      # folder, its server is /usr/sbin/firebird.
      [ -e "$home/bin/firebird" ] && server_image="$home/bin/firebird"
      service=FirebirdGuardianDefaultInstance
      printf '%s\n' "REGEDIT4" "" \
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Firebird 2.0 для ПО ГК \"Норвик\"]" \
        "\"DisplayName\"=\"Firebird 2.0 для ПО ГК \\\"Норвик\\\"\"" \
        "" \
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FirebirdServerDefaultInstance]" \
        "\"DisplayName\"=\"Firebird Server - DefaultInstance\"" \
        "\"ImagePath\"=\"$server_image\"" \
        "\"ObjectName\"=\"firebird\"" \
        "" \
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FirebirdGuardianDefaultInstance]" \
        "\"DisplayName\"=\"Firebird Guardian - DefaultInstance\"" \
        "\"ImagePath\"=\"$fb_guardian -forever\"" \
        "\"ObjectName\"=\"firebird\"" >"$cell_registry.new"
      ;;
  esac
  chmod 644 "$cell_registry.new"
  mv -f "$cell_registry.new" "$cell_registry"
  cell_service="$service"
  # A service of the machine's own manager would win over the registry.
  local unit
  for unit in /etc/init.d/$service /etc/systemd/system/$service.service \
              /lib/systemd/system/$service.service /usr/lib/systemd/system/$service.service; do
    [ ! -e "$unit" ] || cell_fail_setup "$unit exists and would be started instead of the registry's service"
  done
}

# The CLERK's client: isql-fb on a fifo, holding its transaction open.
cell_attach_clerk() {
  local tag="$1"
  mkfifo "$cell_work/clerk-$tag.in"
  ISC_USER=CLERK ISC_PASSWORD="$cell_clerk_password" \
    isql-fb -q "$cell_connection" <"$cell_work/clerk-$tag.in" >"$cell_out/clerk-$tag.out" 2>&1 &
  cell_clerk_pid=$!
  exec 7>"$cell_work/clerk-$tag.in"
  # The select starts the client's transaction, which stays open: no commit.
  echo "select 'CLERK SEES ' || VERSIO from ATTRS;" >&7
  cell_wait_for "$cell_out/clerk-$tag.out" "CLERK SEES" 30
}

# The writer: rows in batches of 50, each batch one transaction, as fast as
# it goes; after each commit it says which batch is in.
cell_writer_feed() {
  local batch=0
  echo "set term ^;"
  while :; do
    batch=$((batch + 1))
    printf '%s\n' \
      "execute block as declare n integer = 0; begin while (n < 50) do begin insert into MATRIX_WRITES (BATCH, N, PAYLOAD) values ($batch, :n, rpad('', 500, 'w')); n = n + 1; end end^" \
      "commit^" \
      "select 'DONE $batch' from RDB\$DATABASE^" || return 0
    sleep 0.02
  done
}

cell_start_writer() {
  local answer
  answer="$(printf '%s\n' \
      "create table MATRIX_WRITES (BATCH integer not null, N integer not null, PAYLOAD varchar(500) not null, primary key (BATCH, N));" \
      "commit;" \
      "grant select, insert on MATRIX_WRITES to WRITER;" \
      "commit;" |
    ISC_USER=SYSDBA ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" isql-fb -q -bail "$cell_connection" 2>&1)" ||
    cell_fail_setup "the writer's table: $answer"
  ( cell_writer_feed 2>/dev/null |
      ISC_USER=WRITER ISC_PASSWORD="$cell_writer_password" \
        isql-fb -q -bail "$cell_connection" >"$cell_out/writer.out" 2>"$cell_out/writer.err"
    echo "$?" >"$cell_out/writer.status" ) 7>&- &
  cell_writer_pid=$!
  cell_wait_for "$cell_out/writer.out" "DONE 3" 30 || cell_fail_setup "the writer wrote nothing"
}

# The writer's verdict after the update: it ended with an error of its
# connection, and every batch in the table is whole, every batch it saw
# committed among them.
cell_check_writer() {
  local i
  for i in $(seq 300); do
    [ -f "$cell_out/writer.status" ] && break
    sleep 0.1
  done
  if [ ! -f "$cell_out/writer.status" ]; then
    cell_step writer clean "still writing" no "the writer had no error 30 s after the update"
    kill "$cell_writer_pid" 2>/dev/null || true
    return
  fi
  local status error done_batches broken short present
  status="$(cat "$cell_out/writer.status")"
  error="$(grep -v '^[[:space:]]*$' "$cell_out/writer.err" | head -n 3 | tr '\n' ' ')"
  done_batches="$(grep -o 'DONE [0-9]*' "$cell_out/writer.out" | wc -l)"
  broken="$(cell_sql_value "select count(*) from (select BATCH from MATRIX_WRITES group by BATCH having count(*) <> 50)")"
  short="$(cell_sql_value "select count(*) from MATRIX_WRITES where char_length(PAYLOAD) <> 500")"
  present="$(cell_sql_value "select count(distinct BATCH) from MATRIX_WRITES where BATCH <= $done_batches")"
  local detail="isql exit $status, \"$error\"; $done_batches batches acknowledged, $present of them in the table, $broken partial batches, $short short rows"
  echo "$detail" >"$cell_out/writer.verdict"
  local ended=no
  [ "$status" -ge 1 ] && [ "$status" -lt 128 ] && [ -n "$error" ] && ended=yes
  if [ "$ended" = no ]; then
    cell_step writer clean "no error" no "$detail"
  elif [[ "$broken$short$present" == *error* ]]; then
    cell_step writer clean unchecked no "the writer ended with an error; the table could not be read: $detail"
  elif [ "$(cell_all "$(cell_is "$broken" 0)" "$(cell_is "$short" 0)" \
            "$(cell_is "$present" "$done_batches")")" = yes ] && [ "$done_batches" -gt 0 ]; then
    cell_step writer clean clean yes "$detail"
  else
    cell_step writer clean "rows?" no "$detail"
  fi
}

# One run of the updater: its exit code in cell_exit, its output in the
# results as <tag>.out and <tag>.err, its report as <tag>.json.
cell_update() {
  local tag="$1"
  shift
  cell_exit=0
  ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" VELMORA_REGISTRY_FILE="$cell_registry" \
    timeout 900 "$cell_bin/velmora-update" --report "$cell_out/$tag.json" "$@" "$cell_program" \
    >"$cell_out/$tag.out" 2>"$cell_out/$tag.err" </dev/null 7>&- || cell_exit=$?
  # What the run left: a server that does not listen right after the run
  # fails whatever comes next; how long it takes to listen tells why.
  cell_server_state="server listening on $cell_port: $(cell_listening) (port's sockets: $(cell_port_sockets))"
  if [ "$(cell_listening)" = no ]; then
    local waited=0
    while [ "$(cell_listening)" = no ] && [ "$waited" -lt 120 ]; do
      sleep 1
      waited=$((waited + 1))
    done
    if [ "$(cell_listening)" = yes ]; then
      cell_server_state+=", listening $waited s after the run"
    else
      cell_server_state+=", still not listening $waited s after the run"
    fi
  fi
  echo "velmora-update $* -> exit $cell_exit; $cell_server_state"
}

# The server of a layout in a mode, set up and started inside a root:
# VERSION LAYOUT MODE. Sets cell_service.
cell_prepare_server() {
  local version="$1" layout="$2" mode="$3"
  fbroot_settings "$version"
  export PATH="$cell_bin:$PATH"
  local home
  home="$(fbroot_firebird_home)" || cell_fail_setup "no Firebird root"
  cell_clerk_password="${cell_clerk_password:-$(cell_random_password)}"
  cell_writer_password="${cell_writer_password:-$(cell_random_password)}"
  echo "server: Firebird $version ($(readlink -f "$fb_server")), layout $layout, ServerMode = $mode"
  cell_configure_server "$mode" "$home"
  cell_lay_out_server "$layout" "$home"
  export VELMORA_REGISTRY_FILE="$cell_registry"
  mkdir -p /var/log/velmora-services
  : >/var/log/velmora-services/"$cell_service".log
  if ! velmora-service start "$cell_service" --wait-port "$cell_port" --timeout-ms 30000 7>&-; then
    cell_fail_setup "the service $cell_service did not start: $(tail -n 5 /var/log/velmora-services/"$cell_service".log | tr '\n' ' ')"
  fi
}

# The whole cell, inside its root: VERSION LAYOUT MODE.
matrix_cell_inside() {
  local version="$1" layout="$2" mode="$3"
  cell_clerk_password="$(cell_random_password)"
  cell_writer_password="$(cell_random_password)"
  matrix_remove_tree "$cell_bin/Logs"
  cell_prepare_server "$version" "$layout" "$mode"

  matrix_remove_tree "$cell_work" || cell_fail_setup "$cell_work cannot be removed"
  mkdir -p "$cell_work"
  if ! ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" velmora-sample-installation "$cell_program" \
      >"$cell_out/sample.out" 2>&1; then
    cell_fail_setup "no sample installation: $(tail -n 3 "$cell_out/sample.out" | tr '\n' ' ')"
  fi
  local answer
  answer="$(printf '%s\n' "grant select on ATTRS to CLERK;" "commit;" |
    ISC_USER=SYSDBA ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" isql-fb -q -bail "$cell_connection" 2>&1)" ||
    cell_fail_setup "the grant to CLERK: $answer"
  cell_attach_clerk first || cell_fail_setup "CLERK could not attach: $(cat "$cell_out/clerk-first.out")"
  cell_step setup ok ok yes "$(cell_sql_value "select rdb\$get_context('SYSTEM', 'ENGINE_VERSION') from RDB\$DATABASE"), $(cell_sql_value "select count(*) from MON\$ATTACHMENTS where MON\$USER = 'CLERK'") CLERK attached"

  # The check names the client and finds a reason not to start.
  cell_update check --check
  local named=no
  grep -q CLERK "$cell_out/check.out" "$cell_out/check.err" && named=yes
  local seen_mode
  seen_mode="$(grep -h "server mode" "$cell_out/check.out" "$cell_out/check.err" | head -n 1)"
  cell_step check 1 "$cell_exit" "$named" "CLERK named: $named${seen_mode:+; $seen_mode}"

  # The users' question answered No: nothing changes.
  cell_update stop --yes --users stop
  local version_now shutdown alive temporary
  version_now="$(cell_database_version)"
  shutdown="$(cell_sql_value "select MON\$SHUTDOWN_MODE from MON\$DATABASE")"
  echo "select 'CLERK STILL ' || VERSIO from ATTRS;" >&7
  alive=no
  cell_wait_for "$cell_out/clerk-first.out" "CLERK STILL" 20 && alive=yes
  temporary="$(find "$cell_program" -maxdepth 1 -name 'Tmp$*' | wc -l)"
  local detail="version $version_now, shutdown mode $shutdown, CLERK attached: $alive, temporary trees: $temporary"
  cell_step stop 4 "$cell_exit" "$(cell_all "$(cell_is "$version_now" 7)" "$(cell_is "$shutdown" 0)" \
    "$alive" "$(cell_is "$temporary" 0)")" "$detail"

  # The update with the client attached and the writer writing.
  cell_start_writer
  cell_update update --yes --users proceed
  version_now="$(cell_database_version)"
  shutdown="$(cell_sql_value "select MON\$SHUTDOWN_MODE from MON\$DATABASE")"
  cell_step update 0 "$cell_exit" "$(cell_all "$(cell_is "$version_now" 8.0)" "$(cell_is "$shutdown" 0)")" \
    "version $version_now, shutdown mode $shutdown; $cell_server_state"
  cell_check_writer
  # The first client's connection is gone: its next statement fails.
  echo "select 'CLERK AFTER ' || VERSIO from ATTRS;" >&7
  exec 7>&-
  local i
  for i in $(seq 100); do
    kill -0 "$cell_clerk_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$cell_clerk_pid" 2>/dev/null || true
  grep -q "CLERK AFTER" "$cell_out/clerk-first.out" &&
    echo "note: the first client's connection outlived the update"

  # Again: the package's gate refuses an 8.0 database, the run rolls back.
  cell_update again --yes --users proceed
  version_now="$(cell_database_version)"
  shutdown="$(cell_sql_value "select MON\$SHUTDOWN_MODE from MON\$DATABASE")"
  cell_step again 2 "$cell_exit" "$(cell_all "$(cell_is "$version_now" 8.0)" "$(cell_is "$shutdown" 0)")" \
    "version $version_now, shutdown mode $shutdown; $cell_server_state"

  # The client comes back and sees 8.0.
  local seen
  seen="$(printf '%s\n' "set heading off;" "select VERSIO || '.' || SUB_VERSIO from ATTRS;" |
    ISC_USER=CLERK ISC_PASSWORD="$cell_clerk_password" isql-fb -q "$cell_connection" 2>&1 |
    sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//; /^$/d' | head -n 1)"
  local read="$seen"
  case "$seen" in [0-9]*.[0-9]*) ;; *) read=error ;; esac
  cell_step reconnect 8.0 "$read" yes "CLERK read: ${seen:-nothing}"

  cell_keep_logs
  velmora-service stop "$cell_service" >/dev/null 2>&1 || true
}
