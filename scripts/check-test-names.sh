#!/usr/bin/env bash
# Fails when a test of the build is listed under its parameter's bytes
# ("40-byte object <20-F7 ...>") instead of a name: such a line tells a
# reader of a failed run nothing. A table of cases gives each case a name
# (a name generator, and a PrintTo for the value).
set -euo pipefail
build="${1:?usage: check-test-names.sh BUILD_FOLDER}"
unnamed="$(cd "$build" && ctest -N | grep -e '-byte object' || true)"
if [ -n "$unnamed" ]; then
  echo "Tests listed under their parameter's bytes; give their cases names:" >&2
  echo "$unnamed" >&2
  exit 1
fi
