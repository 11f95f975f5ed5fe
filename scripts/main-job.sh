#!/usr/bin/env bash
# The main job, as root on Debian 12: the updater window on a sample Velmora
# 7.1 installation in the default program folder /opt/QPX/Velmora, over the
# local Firebird server, so that a newcomer can press Start and watch a real
# update. Without a display the same update runs through velmora-update and
# its log is printed.
#
#   bash scripts/main-job.sh [--fresh]
#
# An installation already in the folder (updated or not) is opened again;
# --fresh lays out a new 7.1 installation in its place first.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/scripts/test-settings.sh"

fresh=no
for argument in "$@"; do
  case "$argument" in
    --fresh) fresh=yes ;;
    *) echo "usage: bash scripts/main-job.sh [--fresh]" >&2; exit 64 ;;
  esac
done

folder=/opt/QPX/Velmora
build="${MAIN_JOB_BUILD_DIR:-$top/build-main}"

bash "$top/scripts/install-deps.sh"
bash "$top/scripts/setup-firebird.sh"

# An optimised build of the programs alone; the tests have their own build.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target Updater_Velmora velmora-update velmora-sample

if [ "$fresh" = yes ] && [ -e "$folder" ]; then
  echo "Removing the installation in $folder"
  rm -rf "$folder"
fi
if [ ! -e "$folder" ]; then
  echo "Laying out a Velmora 7.1 installation in $folder"
  mkdir -p "$(dirname "$folder")"
  ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" "$build/tools/velmora-sample-installation" "$folder"
else
  echo "Using the installation already in $folder (--fresh lays out a new one)"
fi

newest_log() {
  ls -1t "$1"/Logs/*_Updater.log 2>/dev/null | head -n 1
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the updater window. The SYSDBA password of the test server is"
  echo "FIREBIRD_TEST_PASSWORD in scripts/test-settings.sh; type it, press Start."
  "$build/app/Updater_Velmora"
  log="$(newest_log "$build/app")"
else
  echo "No display: the same update through velmora-update"
  status=0
  ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" "$build/cli/velmora-update" "$folder" --yes || status=$?
  log="$(newest_log "$build/cli")"
  if [ -n "$log" ]; then
    echo "---- $log"
    # The log breaks its entries with a lone carriage return.
    tr '\r' '\n' <"$log" | sed '/^$/d'
    echo "----"
  fi
  echo "velmora-update ended with exit code $status"
fi

echo "The log of this run:     ${log:-(none written)}"
backups=$(ls -1d "$folder"/Tmp\$*/Old 2>/dev/null || true)
if [ -n "$backups" ]; then
  echo "The backups of the installation (Tmp\$<ddmmyyhhnnss>/Old, one per run):"
  echo "$backups" | sed 's/^/    /'
else
  echo "No backup in $folder: no run got as far as the backup."
fi
