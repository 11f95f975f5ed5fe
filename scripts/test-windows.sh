#!/usr/bin/env bash
# The Windows build: installs the mingw-w64 cross compiler and Wine,
# cross-builds everything that builds for Windows and runs its tests under
# Wine in a fresh prefix that is removed afterwards.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
  wine64 wine locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine takes its ANSI code page from the locale: a Russian one gives
# Windows-1251, as on the operators' machines.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf8'; then
  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

wine=/usr/lib/wine/wine64
build="${WIN32_BUILD_DIR:-$top/build-win32}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
cmake --build "$build" -j"$(nproc)"

# A fresh prefix of our own; never a live prefix re-initialised.
prefix="$(mktemp -d /tmp/velmora-wine.XXXXXX)"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=ru_RU.UTF-8
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

"$wine" wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
# One server for the whole run (else every test waits for a new one), and
# the prefix's services started once; neither may hold ctest's pipes.
wineserver -p </dev/null >/dev/null 2>&1
"$wine" wineboot </dev/null >/dev/null 2>&1

cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
