#!/usr/bin/env bash
# The pictures of the Windows window in docs/window.md: the 32-bit
# Updater_Velmora.exe under Wine on a virtual X display (Xvfb), in the plain
# look after the successful update of a client-only installation, driven by
# X input as scripts/test-windows-window.sh drives it, and the branded look
# of another project profile (velmora-branded-window.exe). As root on
# Debian 12.
#
#   bash scripts/windows-window-screenshot.sh [OUTPUT_DIR]
#
# Default output: docs/windows-window-after-update.png and
# docs/windows-window-branded.png. The programs are built into build-win32
# as scripts/test-windows.sh configures it (WIN32_BUILD_DIR moves it).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="$(realpath -m "${1:-$top/docs}")"
build="${WIN32_BUILD_DIR:-$top/build-win32}"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt_update_needed=1
fi
packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libgcrypt-mingw-w64-dev googletest wine wine64 wine32:i386)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ -n "${apt_update_needed:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# A build that is there already keeps its settings.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw32.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target Updater_Velmora IBEScript velmora-package \
  velmora-sample-package velmora-window-probe velmora-branded-window

bash "$top/scripts/test-windows-window.sh" "$build" "$output"
