#!/usr/bin/env bash
# A rehearsal's downtime estimate against the update that follows it, and
# what the rehearsal costs the users who work meanwhile, on a copy of an
# installation, on the real server:
#   - the estimate and each of its shares against the update's real
#     downtime (from the shutdown request to the database online) and the
#     update's own backup and script times, with their ratios;
#   - a client's round (a fresh attachment, a row written, a count read,
#     a commit) while the rehearsal runs against the same round idle: the
#     median ratio;
#   - the server's CPU time and disk reads and writes during the
#     rehearsal, and its CPU share of the rehearsal's wall time.
#
#   rehearsal-bench.sh UPDATER_FOLDER INSTALLATION
#
# UPDATER_FOLDER holds velmora-update and IBEScript.so; INSTALLATION is a
# sample installation where the server reaches it, e.g. the run
# benchmark's grown one (SERVER_FILES_FOLDER/run-bench-1024mb, laid out by
# a first run of run-bench). The copy is made beside it.
set -euo pipefail
updater_folder="$1" source="$2"
: "${FIREBIRD_TEST_PASSWORD:?source scripts/test-settings.sh}"
export ISC_USER=SYSDBA ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
port="${FIREBIRD_TEST_PORT:-3051}"

work="$(mktemp -d "$(dirname "$source")/rehearsal-bench.XXXXXX")"
chmod 0755 "$work"
client=""
cleanup() {
  if [ -n "$client" ]; then kill "$client" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin"
cp "$updater_folder/velmora-update" "$updater_folder/IBEScript.so" "$work/bin/"
cp -a "$source" "$work/Velmora"
rm -f "$work/Velmora/ready"
database="localhost/$port:$work/Velmora/DB_Data/Velmora.fdb"
printf 'create table BENCH_CLIENT (ID integer, WRITTEN timestamp);\ncommit;\n' | isql-fb -q "$database"
echo "installation: $source, database $(( $(stat -c %s "$work/Velmora/DB_Data/Velmora.fdb") >> 20 )) MiB"

# One client round, its seconds on standard output.
client_round() {
  local start end
  start="$(date +%s%N)"
  printf 'insert into BENCH_CLIENT values (%d, current_timestamp);\ncommit;\nselect count(*) from BENCH_CLIENT;\n' "$1" |
    isql-fb -q "$database" >/dev/null
  end="$(date +%s%N)"
  echo "$(( (end - start) / 1000 ))"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : 0) }'; }

echo "the client's rounds, idle"
for i in $(seq 1 40); do client_round "$i"; done >"$work/idle.txt"

# The server's processes (those of its user, in any mode): CPU ticks and
# disk bytes, summed.
server_usage() {
  local ticks=0 read=0 written=0 pid
  for pid in $(pgrep -u "${FIREBIRD_SERVER_USER:-firebird}" || true); do
    [ -r "/proc/$pid/stat" ] || continue
    ticks=$(( ticks + $(awk '{ print $14 + $15 }' "/proc/$pid/stat") ))
    read=$(( read + $(awk '/^read_bytes/ { print $2 }' "/proc/$pid/io") ))
    written=$(( written + $(awk '/^write_bytes/ { print $2 }' "/proc/$pid/io") ))
  done
  echo "$ticks $read $written"
}

echo "the rehearsal, with the client at work"
( i=1000; while :; do client_round "$i"; i=$((i + 1)); done >"$work/busy.txt" ) &
client=$!
read -r ticks0 read0 written0 < <(server_usage)
start="$(date +%s%N)"
status=0
TIMEFORMAT='%U %S'
{ time "$work/bin/velmora-update" --rehearse --report "$work/rehearsal.json" "$work/Velmora" \
    >"$work/rehearsal.txt" 2>&1 || status=$?; } 2>"$work/rehearsal-cpu.txt"
end="$(date +%s%N)"
read -r ticks1 read1 written1 < <(server_usage)
kill "$client"
wait "$client" 2>/dev/null || true
client=""
[ "$status" -eq 0 ] || { cat "$work/rehearsal.txt" >&2; echo "the rehearsal ended with $status" >&2; exit 1; }

echo "the update"
"$work/bin/velmora-update" --yes --report "$work/update.json" "$work/Velmora" >"$work/update.txt" 2>&1 ||
  { tail -20 "$work/update.txt" >&2; exit 1; }

python3 - "$work/rehearsal.json" "$work/update.json" <<'PY'
import json, sys
rehearsal = json.load(open(sys.argv[1]))["rehearsal"]
update = json.load(open(sys.argv[2]))
estimate = rehearsal["downtime"]
# The users are out from the shutdown request to the database online.
steps = update["steps"]
names = [step["step"] for step in steps]
first = names.index("Перевод базы данных в однопользовательский режим (Shutdown)")
last = names.index("База данных переведена в многопользовательский режим.")
real = sum(step["seconds"] for step in steps[first:last])
phases = {phase["name"]: phase["seconds"] for phase in update["phases"]}
print("downtime: estimated %.1f s, real %.1f s, ratio %.2f" % (estimate["seconds"], real, estimate["seconds"] / real))
for share, phase in (("backupSeconds", "backup"), ("scriptSeconds", "script")):
    if phase in phases and phases[phase] > 0:
        print("  %s: estimated %.1f s, the update's %.1f s, ratio %.2f"
              % (phase, estimate[share], phases[phase], estimate[share] / phases[phase]))
print("  service stop and start: estimated %.1f s (%s)" % (estimate["serviceCycleSeconds"], estimate["serviceCycleSource"]))
print("the rehearsal's copy: backup %.1f s, restore %.1f s; the script on the copy %.1f s"
      % (rehearsal["copy"]["backupSeconds"], rehearsal["copy"]["restoreSeconds"], rehearsal["script"]["seconds"]))
PY
wall=$(( (end - start) / 1000000 ))
hz="$(getconf CLK_TCK)"
cpu_ms=$(( (ticks1 - ticks0) * 1000 / hz ))
echo "the rehearsal: $((wall / 1000)).$(( (wall % 1000) / 100 )) s; the server meanwhile: CPU $((cpu_ms / 1000)).$(( (cpu_ms % 1000) / 100 )) s" \
     "($(( cpu_ms * 100 / (wall > 0 ? wall : 1) ))% of one core of $(nproc)), read $(( (read1 - read0) >> 20 )) MiB, wrote $(( (written1 - written0) >> 20 )) MiB"
read -r own_user own_system <"$work/rehearsal-cpu.txt"
echo "the updater itself: CPU $(awk -v u="$own_user" -v s="$own_system" 'BEGIN { printf "%.1f", u + s }') s" \
     "(the disk's pace: the copy of the database copied once and both copies read)"
idle="$(median "$work/idle.txt")" busy="$(median "$work/busy.txt")"
echo "a client's round: idle median $((idle / 1000)) ms, during the rehearsal $((busy / 1000)) ms over $(wc -l <"$work/busy.txt") rounds," \
     "ratio $(awk -v b="$busy" -v i="$idle" 'BEGIN { printf "%.2f", b / i }')"
