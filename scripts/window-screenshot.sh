#!/usr/bin/env bash
# The README's picture: the updater window after a successful update of a
# fresh sample installation, on a virtual X display (Xvfb), as root on
# Debian 12.
#
#   bash scripts/window-screenshot.sh [OUTPUT.png]
#
# Default output: docs/window-after-update.png. The installation lies in
# /var/tmp/velmora-screenshot (SCREENSHOT_FOLDER moves it), apart from the
# main job's /opt/QPX/Velmora.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/scripts/test-settings.sh"

output="$(realpath -m "${1:-$top/docs/window-after-update.png}")"
build="${MAIN_JOB_BUILD_DIR:-$top/build-main}"
folder="${SCREENSHOT_FOLDER:-/var/tmp/velmora-screenshot}/Velmora"

bash "$top/scripts/install-deps.sh"
bash "$top/scripts/setup-firebird.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmora-window-screenshot velmora-sample

rm -rf "$folder"
mkdir -p "$(dirname "$folder")" "$(dirname "$output")"
export ISC_PASSWORD="$FIREBIRD_TEST_PASSWORD"
# The update stops and starts the server: others who share it wait.
flock /tmp/velmora-fb.lock bash -c '
  "$1/tools/velmora-sample-installation" "$2" >/dev/null
  xvfb-run -a -s "-screen 0 800x600x24" env QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
    "$1/app/velmora-window-screenshot" "$2" "$3"
' screenshot "$build" "$folder" "$output"
echo "Written: $output"
