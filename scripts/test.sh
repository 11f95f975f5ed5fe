#!/usr/bin/env bash
# The whole test run: the Linux build against the real Firebird server, then
# the Windows cross build under Wine. UPDATER_SKIP_WINDOWS_TESTS=1 leaves
# out the second part during development.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

bash "$here/test-linux.sh"
if [ "${UPDATER_SKIP_WINDOWS_TESTS:-0}" != 1 ]; then
  bash "$here/test-windows.sh"
fi
