#!/usr/bin/env bash
# Installs what is needed, starts the test server, builds and runs the Linux tests.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/scripts/test-settings.sh"

bash "$top/scripts/install-deps.sh"
bash "$top/scripts/setup-firebird.sh"

build="${BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
