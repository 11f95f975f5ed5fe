#!/usr/bin/env bash
# The Windows builds: installs the mingw-w64 cross compilers and Wine (both
# bitnesses), cross-builds everything that builds for Windows for 32-bit
# Windows (the release build) into build-win32 and for 64-bit Windows into
# build-win64, and runs the tests of each under Wine in a fresh prefix that
# is removed afterwards. WINDOWS_ARCHS ("win32 win64" by default) picks the
# builds; WIN32_BUILD_DIR and WIN64_BUILD_DIR move their folders. The
# 32-bit window is then driven by X input (scripts/test-windows-window.sh).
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
  firebird-dev  # its ibase.h, which the cross build takes (portable)
  osslsigncode openssl  # the signed copy of the packaged program
  xvfb  # the display of the window's tests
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

# 32-bit Wine needs a kernel that runs 32-bit Linux programs (IA-32
# emulation); some virtual machines' kernels leave it out and refuse them
# ("Exec format error"). There qemu's user-mode emulator runs them, through
# binfmt_misc with the F flag: the kernel opens the emulator when it is
# registered, so it also serves programs started inside other mount views.
# qemu before 8 will not do: it places a mapping asked for with
# MAP_FIXED_NOREPLACE elsewhere instead of failing, and Wine, probing its
# address space that way, then spends about two minutes starting each
# process, and Wine's threads there crash or hang after the server's
# suspend signal (SIGUSR1); the distribution's backports carry a newer qemu.
# Returns nonzero when 32-bit programs still cannot run.
run_32bit_programs() {
  local loader=/usr/lib/wine/wine binfmt=/proc/sys/fs/binfmt_misc
  # Natively, unless an emulator has already been put in between.
  if [ ! -e "$binfmt/qemu-i386" ] && "$loader" --version >/dev/null 2>&1; then
    return 0
  fi
  export DEBIAN_FRONTEND=noninteractive
  local installed candidate codename fresh=""
  installed="$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || true)"
  if ! dpkg --compare-versions "${installed:-0}" ge 1:8; then
    fresh=1
    candidate="$(apt-cache policy qemu-user-static | awk '/Candidate:/ { print $2 }')"
    if ! dpkg --compare-versions "${candidate:-0}" ge 1:8; then
      codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
      [ -n "$codename" ] || return 1
      echo "deb http://deb.debian.org/debian $codename-backports main" \
        > "/etc/apt/sources.list.d/$codename-backports.list"
      apt-get update -qq || return 1
      apt-get install -y -qq --no-install-recommends -t "$codename-backports" \
        qemu-user-static || return 1
    else
      apt-get install -y -qq --no-install-recommends qemu-user-static || return 1
    fi
  fi
  local qemu
  qemu="$(command -v qemu-i386-static || command -v qemu-i386 || true)"
  [ -n "$qemu" ] || return 1
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" || return 1
  fi
  # A registration of the emulator just replaced holds on to the old one.
  if [ -n "$fresh" ] && grep -qx "interpreter $qemu" "$binfmt/qemu-i386" 2>/dev/null; then
    echo -1 > "$binfmt/qemu-i386" || return 1
  fi
  if [ ! -e "$binfmt/qemu-i386" ]; then
    # 32-bit x86 ELF programs and shared objects, as Debian matches them on
    # other hosts.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' \
      > "$binfmt/register" || return 1
  fi
  "$loader" --version >/dev/null 2>&1
}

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
display_server=""
cleanup() {
  remove_prefix
  [ -z "$display_server" ] || kill "$display_server" 2>/dev/null || true
  if [ -n "$small" ]; then
    umount "$small" 2>/dev/null || true
    rmdir "$small" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# Wine makes windows only on a display, and the desktop that wineboot
# starts keeps the display it found: without one of the session's, the
# window's tests get a virtual one (Xvfb) for the whole run.
if [ -z "${DISPLAY:-}" ]; then
  display_file="$(mktemp /tmp/velmora-display.XXXXXX)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  display_server=$!
  for _ in $(seq 300); do
    [ ! -s "$display_file" ] || break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$display_file")"
  rm -f "$display_file"
fi

# A small volume for the copy that runs out of space, when this machine lets
# us mount one; without it that test reports itself skipped.
small="$(mktemp -d /tmp/velmora-small.XXXXXX)"
if mount -t tmpfs -o size=4m velmora-small "$small" 2>/dev/null; then
  export VELMORA_TEST_SMALL_VOLUME="Z:${small//\//\\}"
fi

# The DLLs of Windows itself that a program of ours may import: any other
# (libstdc++, libgcc, libwinpthread, a DLL of our own) would have to be
# shipped beside it. Names compare ignoring case.
system_dlls=(
  kernel32 user32 gdi32 comctl32 comdlg32 shell32 shlwapi ole32 oleaut32 advapi32 msvcrt
  ws2_32 crypt32 bcrypt msimg32 version uxtheme
)

# Checks a built program's subsystem (2 Windows GUI, 3 Windows console) and
# that every DLL it imports is a system DLL or an API set (api-ms-win-*).
# $1: objdump, $2: the program, $3: the subsystem, $4: the build's name.
check_program() {
  local objdump="$1" program="$2" subsystem="$3" arch="$4" headers dll name
  headers="$("$objdump" -p "$program")" || return 1
  if ! grep -Eq "^Subsystem[[:space:]]+0*$subsystem[[:space:]]" <<<"$headers"; then
    echo "Windows build $arch: $(basename "$program") has $(grep -E '^Subsystem' <<<"$headers")," \
      "not subsystem $subsystem" >&2
    return 1
  fi
  while read -r dll; do
    name="$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")"
    [[ "$name" == api-ms-win-* ]] && continue
    if [[ " ${system_dlls[*]} " != *" $name "* ]]; then
      echo "Windows build $arch: $(basename "$program") imports $dll, which is no system DLL" >&2
      return 1
    fi
  done < <(awk '/DLL Name:/ { print $3 }' <<<"$headers")
}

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

  # The runner finds the script executor's entry points by their plain
  # names; a 32-bit stdcall export keeps them only through --kill-at. This
  # holds even where the tests cannot run.
  local objdump=i686-w64-mingw32-objdump
  [ "$arch" = win32 ] || objdump=x86_64-w64-mingw32-objdump
  local exports
  exports="$("$objdump" -p "$build/scriptexec/IBEScript.dll" \
    | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[ *[0-9]+\]/ { print $NF }' \
    | sort | xargs)"
  if [ "$exports" != "Connect ExecScriptFile ExecScriptText" ]; then
    echo "Windows build $arch: IBEScript.dll exports \"$exports\"," \
      "not Connect, ExecScriptFile and ExecScriptText" >&2
    return 1
  fi

  # The two programs an operator gets run on a bare Windows: each imports
  # system DLLs only (a C++ runtime DLL of mingw would have to travel beside
  # them), and the window is a GUI program, which opens no console, while
  # the console program is one.
  check_program "$objdump" "$build/winapp/Updater_Velmora.exe" 2 "$arch" || return 1
  check_program "$objdump" "$build/cli/velmora-update.exe" 3 "$arch" || return 1

  # Without 32-bit programs, natively or emulated, the build is still made,
  # so that it keeps compiling.
  if [ "$arch" = win32 ] && ! run_32bit_programs; then
    echo "Windows build $arch: built in $((built - started)) s; TESTS SKIPPED: $wine cannot" \
      "run here (this kernel runs no 32-bit programs and qemu-i386 could not stand in)" >&2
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
    # The desktop (explorer.exe /desktop) closes a second after its last
    # user leaves, and the next test that needs one starts it again, with
    # that test's output pipes: ctest then waits minutes for a test long
    # ended. One user for the whole run, waiting on a pipe that closes with
    # this shell, keeps the desktop that wineboot started.
    exec 3> >(exec /usr/lib/wine/wine64 cmd /c pause >/dev/null 2>&1)
    cd "$build"
    # A test that fails gets one more try: Wine itself now and then ends a
    # test program at once, with no output (seen once in about 1,500 test
    # runs, in a test that passed in every other run). A test that fails
    # twice still fails.
    ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 600 \
      --repeat until-pass:2 3>&-
  ) || status=$?
  remove_prefix
  # The window under real X input, in a fresh prefix of its own: the tests
  # above wrote Firebird keys into theirs. The 32-bit build is the release.
  if [ "$arch" = win32 ]; then
    bash "$top/scripts/test-windows-window.sh" "$build" || status=$?
  fi
  echo "Windows build $arch: build $((built - started)) s, tests $((SECONDS - built)) s"
  return $status
}

status=0
for arch in "${archs[@]}"; do
  run_arch "$arch" || status=$?
done
exit $status
