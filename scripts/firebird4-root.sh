#!/usr/bin/env bash
# A Debian 13 ("trixie") root with Debian's Firebird 4.0 server and tools
# (firebird4.0-server, firebird4.0-utils), for the updater's tests against
# Firebird 4.0 on this Debian 12 machine. As root:
#
#   scripts/firebird4-root.sh [make]
#       makes the root with debootstrap in /var/tmp/velmora-fb4-root
#       (FIREBIRD4_ROOT moves it), from deb.debian.org; a complete root made
#       from the same inputs is used again (its stamp .velmora-root).
#
#   scripts/firebird4-root.sh run [--network] [--server LAYOUT MODE] [--] COMMAND...
#       runs COMMAND inside the root, in a mount, process and network
#       namespace of its own: the loopback alone, or with --network the way
#       out through slirp4netns. Every process of the root ends with COMMAND.
#       FIREBIRD_TEST_PASSWORD and FIREBIRD_TEST_PORT (scripts/test-settings.sh)
#       pass by environment. With --server the programs (a Release build in
#       build-matrix, MATRIX_BUILD_DIR) go into /opt/velmora-matrix/bin and
#       the server runs first, set up as scripts/setup-firebird.sh sets up
#       3.0 on this machine: port 3051 on localhost, the test SYSDBA password,
#       "ServerMode = MODE" (Super, SuperClassic or Classic), and LAYOUT:
#         own       /opt/QPX/Firebird/bin/fbsrvvlmr, the service
#                   NorvikFireXBirdServer of the registry file
#                   /etc/opt/QPX/registry.reg, run as the user firebird
#         classic   the same as /opt/QPX/Firebird/bin/fb_inet_srvvlmr
#         standard  the installer's standard instance under its guardian
#                   service FirebirdGuardianDefaultInstance
#       /opt/QPX/Firebird/firebird.conf is a link to the server's
#       configuration, /etc/firebird/4.0/firebird.conf.
#
# For example, the updater's check against a SuperClassic server:
#
#   scripts/firebird4-root.sh run --server own SuperClassic -- \
#       bash -c 'velmora-sample-installation /var/tmp/v && ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD" velmora-update --check /var/tmp/v'
#
# The root takes about a minute and 350 MB. scripts/test-server-matrix.sh
# and scripts/test-firebird4.sh run the updater's cells in it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=server-matrix-lib.sh
source "$here/server-matrix-lib.sh"

if [ "$(id -u)" != 0 ]; then
  echo "firebird4-root: run as root" >&2
  exit 64
fi

usage() {
  echo "usage: $0 [make] | run [--network] [--server LAYOUT MODE] [--] COMMAND..." >&2
  exit 64
}

matrix_lock
case "${1:-make}" in
  make)
    [ $# -le 1 ] || usage
    fbroot_make 4.0
    ;;
  run)
    shift
    network=loopback
    layout=""
    mode=""
    while [ $# -gt 0 ]; do
      case "$1" in
        --network) network=network; shift ;;
        --server)
          [ $# -ge 3 ] || usage
          layout="$2" mode="$3"
          shift 3
          case "$layout" in own|classic|standard) ;; *) usage ;; esac
          case "$mode" in Super|SuperClassic|Classic) ;; *) usage ;; esac
          ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
      esac
    done
    [ $# -ge 1 ] || usage
    fbroot_make 4.0 >/dev/null
    fbroot_settings 4.0
    if [ -z "$layout" ]; then
      fbroot_run "$fb_root" "$network" "" 'exec "$@"' "$@"
    else
      matrix_build
      matrix_install_programs "$fb_root"
      results="$(mktemp -d)"
      trap 'matrix_remove_tree "$results"' EXIT
      status=0
      fbroot_run "$fb_root" "$network" "$results" \
        "source $matrix_inside/scripts/server-matrix-lib.sh && cell_prepare_server 4.0 \"\$1\" \"\$2\" && shift 2 && \"\$@\"" \
        "$layout" "$mode" "$@" || status=$?
      [ ! -s "$results/steps" ] || cat "$results/steps" >&2
      exit "$status"
    fi
    ;;
  *)
    usage
    ;;
esac
