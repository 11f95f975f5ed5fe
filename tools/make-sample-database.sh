#!/usr/bin/env bash
# Builds the sample Velmora installation data in <folder>:
#   velmora-7.1-database.sql  structure and data of a Velmora 7.1 database
#   update-8.0.sql            the package's update script to 8.0
#   update-8.0-isql.sql       the same update as Firebird's isql runs it
#   Velmora.fdb               the 7.1 database, created on the local server
#
#   make-sample-database.sh <folder> [<path of velmora-sample>]
#
# The SYSDBA password comes from ISC_PASSWORD, or else from
# FIREBIRD_TEST_PASSWORD (scripts/test-settings.sh); isql-fb and gfix read it
# from the environment, so it never stands on a command line. The server is
# localhost on FIREBIRD_TEST_PORT (3051 by default).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <folder> [<path of velmora-sample>]" >&2
  exit 2
fi
generator="${2:-velmora-sample}"
export ISC_USER="${ISC_USER:-SYSDBA}"
if [ -z "${ISC_PASSWORD:-}" ]; then
  if [ -z "${FIREBIRD_TEST_PASSWORD:-}" ]; then
    echo "$0: set ISC_PASSWORD (or FIREBIRD_TEST_PASSWORD) to the SYSDBA password" >&2
    exit 2
  fi
  export ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD"
fi

mkdir -p "$1"
folder="$(cd "$1" && pwd)"
database="localhost/${FIREBIRD_TEST_PORT:-3051}:$folder/Velmora.fdb"
if [ -e "$folder/Velmora.fdb" ]; then
  echo "$0: $folder/Velmora.fdb exists already; remove it first" >&2
  exit 1
fi
# The server runs as the user firebird and creates the file itself.
if [ "$(id -u)" = 0 ] && id firebird >/dev/null 2>&1; then
  chown firebird: "$folder"
else
  chmod 0777 "$folder"
fi

"$generator" "$folder" "$database"

create="CREATE DATABASE '${database//\'/\'\'}' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;"
if ! errors="$(printf '%s\n' "$create" | isql-fb -q -bail 2>&1 >/dev/null)" || [ -n "$errors" ]; then
  echo "$0: cannot create $database:" >&2
  echo "$errors" >&2
  exit 1
fi
# A sample database need not survive a power cut; without synchronous writes
# its build and the update run in seconds instead of minutes.
gfix -write async "$database"
isql-fb -q -bail -ch WIN1251 -i "$folder/velmora-7.1-database.sql" "$database" >/dev/null
echo "$database"
