#!/usr/bin/env bash
# The updater against Firebird 4.0 in the modes whose attached users the
# updater cannot tell by the server's executable name: the application's
# own service fbsrvvlmr with "ServerMode = SuperClassic" and with
# "ServerMode = Classic", each with a client attached and a writer writing,
# in the Debian 13 root of scripts/firebird4-root.sh. The same cells as
# scripts/test-server-matrix.sh (whose head tells the steps), for CI. As root:
#
#   scripts/test-firebird4.sh
#
# It builds the programs (Release, build-matrix), makes or reuses the root
# (/var/tmp/velmora-fb4-root), runs both cells one after the other and
# prints their table; the exit code is the number of failed cells. The
# results stay in /var/tmp/velmora-firebird4 (MATRIX_RESULTS moves it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=server-matrix-lib.sh
source "$here/server-matrix-lib.sh"

if [ "$(id -u)" != 0 ]; then
  echo "test-firebird4: run as root" >&2
  exit 64
fi

matrix_lock
started=$SECONDS
results="${MATRIX_RESULTS:-/var/tmp/velmora-firebird4}"
matrix_build
echo "test-firebird4: programs built in $matrix_build_dir ($((SECONDS - started)) s)"
fbroot_make 4.0
fbroot_settings 4.0
matrix_install_programs "$fb_root"

mkdir -p "$results"
cells=()
for mode in SuperClassic Classic; do
  name="$(matrix_cell_name 4.0 own "$mode")"
  cells+=("$name")
  echo "test-firebird4: $name"
  matrix_run_cell 4.0 own "$mode" "$results" || true
  sed 's/^/    /' "$results/$name/steps"
done

echo
failed=0
matrix_print_table "$results" "${cells[@]}" || failed=$?
echo
echo "test-firebird4: ${#cells[@]} cells, $failed failed, $((SECONDS - started)) s in all; results in $results"
exit "$failed"
