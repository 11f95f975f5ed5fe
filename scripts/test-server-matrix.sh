#!/usr/bin/env bash
# The updater against every server it meets at the operators': Firebird 3.0
# (Debian 12's, in a Debian 12 root) and 4.0 (Debian 13's, in a Debian 13
# root), each in Super, SuperClassic and Classic mode, under the
# application's own service as fbsrvvlmr, as fb_inet_srvvlmr (Classic alone)
# and as the installer's standard instance under its guardian. As root:
#
#   scripts/test-server-matrix.sh [--fresh] [CELL-PATTERN]
#
# --fresh makes everything anew first: both roots and the Release build
# (build-matrix, MATRIX_BUILD_DIR); without it what is complete is used
# again. CELL-PATTERN (an extended regular expression) picks cells by name,
# e.g. 'fb4.0-own-' or 'Classic$'.
#
# Each cell runs alone in its root's namespaces (the loopback alone; this
# machine's test server on port 3051 is never met), one after the other:
# a fresh sample installation, the server started, CLERK attached through
# isql-fb with an open transaction, a writer committing batches of rows, and
# then velmora-update:
#   check      --check names CLERK and finds a reason not to start: exit 1
#   stop       --yes --users stop refuses: exit 4, the database still 7.1,
#              online, CLERK still attached, no temporary tree
#   update     --yes --users proceed: exit 0, the database 8.0 and online
#   writer     the writer got an error at the shutdown, and every batch in
#              the table is whole, every batch it saw committed among them
#   again      a second update: the package's gate refuses 8.0, rolled back:
#              exit 2, still 8.0, online
#   reconnect  CLERK attaches again and reads version 8.0
# A table of the cells follows, with the total time; the exit code is the
# number of failed cells. The results (the updater's output, reports and
# logs, the clients' output, the service's log) stay in
# /var/tmp/velmora-server-matrix/<cell> (MATRIX_RESULTS moves it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=server-matrix-lib.sh
source "$here/server-matrix-lib.sh"

if [ "$(id -u)" != 0 ]; then
  echo "test-server-matrix: run as root" >&2
  exit 64
fi
fresh=no
pattern=""
for argument in "$@"; do
  case "$argument" in
    --fresh) fresh=yes ;;
    -*) echo "usage: $0 [--fresh] [CELL-PATTERN]" >&2; exit 64 ;;
    *) pattern="$argument" ;;
  esac
done

matrix_lock
started=$SECONDS
results="${MATRIX_RESULTS:-/var/tmp/velmora-server-matrix}"
if [ "$fresh" = yes ]; then
  for version in 3.0 4.0; do
    fbroot_settings "$version"
    fbroot_remove "$fb_root"
  done
  matrix_remove_tree "${MATRIX_BUILD_DIR:-$(cd "$here/.." && pwd)/build-matrix}"
fi

matrix_build
echo "test-server-matrix: programs built in $matrix_build_dir ($((SECONDS - started)) s)"
for version in 3.0 4.0; do
  fbroot_make "$version"
  fbroot_settings "$version"
  matrix_install_programs "$fb_root"
done
echo "test-server-matrix: roots ready ($((SECONDS - started)) s)"

mkdir -p "$results"
cells=()
while read -r version; do
  while read -r layout mode; do
    name="$(matrix_cell_name "$version" "$layout" "$mode")"
    if [ -n "$pattern" ] && ! [[ "$name" =~ $pattern ]]; then continue; fi
    cells+=("$name")
    echo "test-server-matrix: $name"
    matrix_run_cell "$version" "$layout" "$mode" "$results" || true
    sed 's/^/    /' "$results/$name/steps"
  done < <(matrix_cells)
done < <(printf '%s\n' 3.0 4.0)
if [ ${#cells[@]} -eq 0 ]; then
  echo "test-server-matrix: no cell matches \"$pattern\"" >&2
  exit 64
fi

echo
failed=0
matrix_print_table "$results" "${cells[@]}" || failed=$?
echo
echo "test-server-matrix: ${#cells[@]} cells, $failed failed, $((SECONDS - started)) s in all; results in $results"
exit "$failed"
