#!/usr/bin/env bash
# The Windows builds: installs the mingw-w64 cross compilers and Wine (both
# bitnesses), cross-builds everything that builds for Windows for 32-bit
# Windows (the release build) into build-win32 and for 64-bit Windows into
# build-win64, and runs the tests of each under Wine in a fresh prefix that
# is removed afterwards. WINDOWS_ARCHS ("win32 win64" by default) picks the
# builds; WIN32_BUILD_DIR and WIN64_BUILD_DIR move their folders.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
archs=(${WINDOWS_ARCHS:-win32 win64})

# 32-bit Wine comes from Debian's i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt_update_needed=1
fi
packages=(
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libgcrypt-mingw-w64-dev googletest wine wine64 wine32:i386 locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ -n "${apt_update_needed:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine takes its ANSI code page from the locale: a Russian one gives
# Windows-1251, as on the operators' machines.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf8'; then
  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Everything made here goes when the script ends.
prefix=""
small=""
remove_prefix() {
  [ -n "$prefix" ] || return 0
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
  prefix=""
}
cleanup() {
  remove_prefix
  if [ -n "$small" ]; then
    umount "$small" 2>/dev/null || true
    rmdir "$small" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# A small volume for the copy that runs out of space, when this machine lets
# us mount one; without it that test reports itself skipped.
small="$(mktemp -d /tmp/velmora-small.XXXXXX)"
if mount -t tmpfs -o size=4m velmora-small "$small" 2>/dev/null; then
  export VELMORA_TEST_SMALL_VOLUME="Z:${small//\//\\}"
fi

# Builds one architecture and runs its tests. $1: win32 or win64.
run_arch() {
  local arch="$1" build toolchain wine
  case "$arch" in
    win32)
      build="${WIN32_BUILD_DIR:-$top/build-win32}"
      toolchain="$top/cmake/toolchain-mingw32.cmake"
      wine=/usr/lib/wine/wine
      ;;
    win64)
      build="${WIN64_BUILD_DIR:-$top/build-win64}"
      toolchain="$top/cmake/toolchain-mingw64.cmake"
      wine=/usr/lib/wine/wine64
      ;;
    *) echo "unknown Windows build $arch" >&2; return 1 ;;
  esac
  local started=$SECONDS
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
    "${launcher[@]}" >/dev/null || return 1
  cmake --build "$build" -j"$(nproc)" || return 1
  local built=$SECONDS

  # 32-bit Wine needs a kernel that runs 32-bit Linux programs (IA-32
  # emulation); some virtual machines' kernels leave it out. The build is
  # still made, so that it keeps compiling; its tests need such a kernel.
  if ! "$wine" --version >/dev/null 2>&1; then
    echo "Windows build $arch: built in $((built - started)) s; TESTS SKIPPED: $wine cannot" \
      "run on this kernel (no support for 32-bit programs)" >&2
    return 0
  fi

  # A fresh 64-bit prefix of our own, which runs 32-bit programs as 64-bit
  # Windows does (WOW64, with its two registry views); never a live prefix
  # re-initialised.
  prefix="$(mktemp -d /tmp/velmora-wine.XXXXXX)"
  local status=0
  (
    export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export LC_ALL=ru_RU.UTF-8
    /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    # One server for the whole run (else every test waits for a new one),
    # and the prefix's services started once; neither may hold ctest's pipes.
    wineserver -p </dev/null >/dev/null 2>&1
    "$wine" wineboot </dev/null >/dev/null 2>&1
    cd "$build"
    ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 600
  ) || status=$?
  remove_prefix
  echo "Windows build $arch: build $((built - started)) s, tests $((SECONDS - built)) s"
  return $status
}

status=0
for arch in "${archs[@]}"; do
  run_arch "$arch" || status=$?
done
exit $status
