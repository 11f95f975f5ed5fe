#!/usr/bin/env bash
# Installs what is needed, checks the formatting, starts the test server,
# builds and runs the Linux tests.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/scripts/test-settings.sh"

bash "$top/scripts/install-deps.sh"
# The formatting first, before the server and the build: a file that
# clang-format would change fails the run at once.
bash "$top/scripts/check-format.sh"
bash "$top/scripts/setup-firebird.sh"

build="${BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# A sanitizer report fails the test that caused it.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
bash "$top/scripts/check-test-names.sh" "$build"
cd "$build"
ctest --output-on-failure --no-tests=error -j"$(nproc)"
# Firebird 4.0 in the modes the executable's name cannot tell, each with a
# client attached, in a Debian 13 root; the whole server matrix is
# scripts/test-server-matrix.sh.
bash "$top/scripts/test-firebird4.sh"
# Whole updates cut by a power cut at fixed points (the backup, the script's
# end, the client copy, the closing records), on the sample database with
# forced writes off; the longer sweep is scripts/test-power-cuts.sh alone.
POWERCUT_FORCED_WRITES=off POWERCUT_REFUSALS=fail \
  POWERCUT_POINTS="cut-at 9 folder-flushes;cut-at 18 folder-flushes;cut-at 22 folder-flushes;cut-at 26 folder-flushes" \
  bash "$top/scripts/test-power-cuts.sh" "$build"
