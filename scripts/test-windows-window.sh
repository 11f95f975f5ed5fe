#!/usr/bin/env bash
# The Windows window driven by real X input under Wine: the 32-bit
# Updater_Velmora.exe of a Windows build, carrying the sample package put in
# by the Windows package builder and signed afterwards as a release is,
# with IBEScript.dll beside it, on client-only installations in a fresh
# Wine prefix with a Russian locale (no Firebird keys, so no server part),
# on a virtual X display (Xvfb). Keys and clicks go in through the X
# server (xdotool), never as window messages:
#   1. the default folder; Enter on Start, which has the focus, and "y" for
#      the question: the success caption, the package's Velmora.exe in place;
#   2. a folder typed into the folder box, a click on Start, and Enter for
#      the question, whose default is No: the run is refused, nothing changes;
#   3. F10, Down and Enter for the first entry of "Сервис" on that folder:
#      the error box for the missing server part, answered with Enter.
# The texts come from the log file the window writes and from the window
# itself (velmora-window-probe reads them); a failing step saves the screen.
#
#   test-windows-window.sh BUILD_DIR [PICTURE_DIR]
#
# BUILD_DIR is a 32-bit Windows build (build-win32). With PICTURE_DIR the
# pictures of docs/window.md are written there too: windows-window-after-update.png
# (the plain look after the run of step 1) and windows-window-branded.png
# (the branded look of another profile, velmora-branded-window.exe).
set -euo pipefail
build="$(realpath "$1")"
pictures="${2:+$(realpath -m "$2")}"
started=$SECONDS

packages=(xvfb xauth xdotool imagemagick fonts-wine osslsigncode openssl wine wine32:i386 locales)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf8'; then
  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

wine=/usr/lib/wine/wine
updater_exe="$build/winapp/Updater_Velmora.exe"
probe_exe="$build/tools/window-win32/velmora-window-probe.exe"
for f in "$updater_exe" "$probe_exe" "$build/scriptexec/IBEScript.dll" \
  "$build/tools/velmora-package.exe" "$build/tools/velmora-sample-package.exe"; do
  [ -f "$f" ] || { echo "test-windows-window: $f is missing; build it first" >&2; exit 1; }
done

work="$(mktemp -d /tmp/velmora-window.XXXXXX)"
xvfb_pid=""
cleanup() {
  [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -w >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "test-windows-window: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=ru_RU.UTF-8
/usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
# One server for the whole run, else each program waits for a new one.
wineserver -p </dev/null >/dev/null 2>&1
# Debian's Wine does not look into the folder of fonts-wine by itself:
# without its Tahoma the Russian texts fall back to other faces, and
# without its Marlett the frame's buttons show letters.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# Without a window manager on the display Wine draws the windows' frames
# and titles itself, as Windows does.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1

fail() {
  echo "test-windows-window: $*" >&2
  import -window root "$work/screen.png" 2>/dev/null && cp "$work/screen.png" /tmp/velmora-window-failure.png \
    && echo "test-windows-window: the screen is in /tmp/velmora-window-failure.png" >&2
  for log in "$work"/updater/Logs/*.log; do
    [ -f "$log" ] || continue
    echo "--- $log" >&2
    iconv -f CP1251 -t UTF-8 "$log" >&2 || true
  done
  exit 1
}

probe() { "$wine" "$probe_exe" "$@" 2>/dev/null; }

# Waits (at most $1 seconds) until the X windows named exactly $2 are $3.
wait_for_windows() {
  local seconds="$1" name="$2" count="$3" found
  for _ in $(seq 1 $((seconds * 5))); do
    found="$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | wc -l)"
    [ "$found" -eq "$count" ] && return 0
    sleep 0.2
  done
  return 1
}

# The X window of the updater window; the first one named so.
updater_window() { xdotool search --onlyvisible --name '^Updater_Velmora$' | head -1; }

# Waits (at most $1 seconds) until the status caption starts with $2.
wait_for_caption() {
  local seconds="$1" text="$2" caption=""
  for _ in $(seq 1 $((seconds * 2))); do
    caption="$(probe caption Updater_Velmora || true)"
    [[ "$caption" == "$text"* ]] && return 0
    # A box the step did not expect ends the wait; its text says why.
    for title in Error Warning Information; do
      if xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
        fail "a box \"$title\" came up instead of the caption \"$text\": $(probe box "$title")"
      fi
    done
    sleep 0.5
  done
  fail "the caption is \"$caption\", not \"$text\""
}

# Gives the X window the keyboard focus, then sends the keys.
keys_to() {
  local window="$1"
  shift
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers "$@"
}

# The same for the updater window, which is clicked on its title bar first,
# as an operator brings a window back to the front: when a message box
# closes, no window manager here hands the focus back to its owner, and
# Wine then sends the keys to no window of the program.
keys_to_updater() {
  local window="$1" X Y WIDTH HEIGHT SCREEN
  shift
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 8)) click 1
  keys_to "$window" "$@"
}

# The log of the window started last (one file per start).
newest_log() { ls -t "$work"/updater/Logs/*_Updater.log 2>/dev/null | head -1; }
log_text() { iconv -f CP1251 -t UTF-8 "$(newest_log)"; }

success_line="Обновление прошло успешно. Завершите работу с программой."

# --- The updater as a release carries it: the sample package put in by the
# Windows builder, then signed with a throw-away certificate (Wine does not
# start the Linux osslsigncode for the Windows builder); the signature
# verifies, and the program's own resources are still there.
"$wine" "$build/tools/velmora-sample-package.exe" "$work/package" >/dev/null
mkdir -p "$work/updater" "$work/signer"
"$wine" "$build/tools/velmora-package.exe" "$work/package" "$updater_exe" "$work/unsigned.exe" >/dev/null 2>&1 \
  || fail "the package builder did not put the sample package into Updater_Velmora.exe"
(
  cd "$work/signer"
  umask 077
  head -c 24 /dev/urandom | base64 > password
  openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
    -subj "/CN=Velmora test signer" -addext extendedKeyUsage=codeSigning 2>/dev/null
  openssl pkcs12 -export -in cert.pem -inkey key.pem -out signer.p12 -passout file:password
  osslsigncode sign -pkcs12 signer.p12 -readpass password -h sha256 \
    -in "$work/unsigned.exe" -out "$work/updater/Updater_Velmora.exe" >/dev/null
  osslsigncode verify -in "$work/updater/Updater_Velmora.exe" -CAfile cert.pem >/dev/null
) || fail "the packaged Updater_Velmora.exe could not be signed and verified"
cp "$build/scriptexec/IBEScript.dll" "$work/updater/"
resources="$(probe resources "Z:${work//\//\\}\\updater\\Updater_Velmora.exe")" \
  || fail "the signed Updater_Velmora.exe has lost its version resource"
grep -qx 'FileDescription=Velmora Updater' <<<"$resources" \
  && grep -qx 'OriginalFilename=Updater_Velmora.exe' <<<"$resources" \
  && grep -qx 'Icon=yes' <<<"$resources" && ! grep -qx 'Manifest=0' <<<"$resources" \
  || fail "the signed Updater_Velmora.exe's resources are not the program's own: $resources"

# --- Two client-only installations of the old version: the default folder
# of the Velmora profile, and one whose folder is typed in.
old_program="Velmora 7.1 client program (sample stand-in)"$'\r'
settings="[Connection]"$'\r\n'"Server=localhost/3051"$'\r\n'"Database=Velmora.fdb"$'\r'
lay_out() {
  mkdir -p "$1/Program/Reports"
  printf '%s\n' "$old_program" > "$1/Program/Velmora.exe"
  printf 'Velmora 7.1 help (sample stand-in)\r\n' > "$1/Program/Velmora.chm"
  printf '%s\n' "$settings" > "$1/Program/Velmora.ini"
  printf 'Velmora 7.1 invoice report (sample stand-in)\r\n' > "$1/Program/Reports/Invoice.fr3"
}
default_folder="$WINEPREFIX/drive_c/QPX/Velmora"
typed_folder="$WINEPREFIX/drive_c/Sklad/Velmora"
lay_out "$default_folder"
lay_out "$typed_folder"

# Waits (at most $1 seconds) until the updater window's control $2 has the
# keyboard focus.
wait_for_focus() {
  local seconds="$1" control="$2"
  for _ in $(seq 1 $((seconds * 2))); do
    [ "$(probe focus Updater_Velmora || true)" = "$control" ] && return 0
    sleep 0.5
  done
  return 1
}

start_updater() {
  (cd "$work/updater" && exec "$wine" Updater_Velmora.exe </dev/null >/dev/null 2>&1) &
  updater_pid=$!
  wait_for_windows 60 Updater_Velmora 1 || fail "the updater window did not open"
  # The first display gives Start the focus; keys go in only after it has.
  wait_for_focus 30 start || fail "the first display did not give Start the focus"
}

# Closes the window with Alt+F4, as the close box, and waits for its end.
close_updater() {
  keys_to_updater "$(updater_window)" alt+F4
  for _ in $(seq 1 100); do
    kill -0 "$updater_pid" 2>/dev/null || { wait "$updater_pid" || true; return 0; }
    sleep 0.2
  done
  fail "the updater did not end after Alt+F4"
}

# --- 1. The default folder: Enter on Start, "y" for the question.
start_updater
window="$(updater_window)"
keys_to "$window" Return
wait_for_windows 60 Information 1 || fail "Start asked nothing"
question="$(probe box Information)"
grep -q 'C:\\QPX\\Velmora' <<<"$question" && grep -q 'КЛИЕНТСКАЯ часть' <<<"$question" \
  && grep -q 'Продолжить обновление?' <<<"$question" && grep -qx '&Yes' <<<"$question" \
  && grep -qx '&No' <<<"$question" || fail "the question is not the client-only one: $question"
keys_to "$(xdotool search --onlyvisible --name '^Information$' | head -1)" y
wait_for_windows 10 Information 0 || fail "\"y\" did not answer the question"
wait_for_caption 180 "Обновление прошло успешно."
log_text | grep -qF "$success_line" || fail "the log has no success line"
cmp -s "$default_folder/Program/Velmora.exe" "$work/package/Velmora.exe" \
  || fail "Velmora.exe is not the package's after the run"
cmp -s "$default_folder/Program/Velmora.chm" "$work/package/Velmora.chm" \
  || fail "Velmora.chm is not the package's after the run"
[ "$(cat "$default_folder/Program/Velmora.ini")" = "$settings" ] \
  && [ -f "$default_folder/Program/Reports/Invoice.fr3" ] || fail "the run changed files it does not own"
backups=("$default_folder"/Tmp\$*/Old/Program/Velmora.exe)
[ ${#backups[@]} -eq 1 ] && [ "$(cat "${backups[0]}")" = "$old_program" ] \
  || fail "the run's backup does not hold the old Velmora.exe"
if [ -n "$pictures" ]; then
  mkdir -p "$pictures"
  # The result picture and the caption are painted by now; the mouse stays
  # off the window, where it would raise a tooltip.
  xdotool mousemove 0 0
  sleep 1
  import -window "$window" "$pictures/windows-window-after-update.png"
fi
close_updater

# --- 2. A typed folder: a click on Start, Enter (No) for the question.
start_updater
window="$(updater_window)"
typed_windows="C:\\Sklad\\Velmora"
read -r x y < <(probe point Updater_Velmora folder) || fail "the folder box cannot be found"
xdotool mousemove --sync "$x" "$y" click 1
wait_for_focus 10 folder || fail "the click did not give the folder box the focus"
keys_to "$window" Home shift+End
xdotool type --delay 30 "$typed_windows"
read -r x y < <(probe point Updater_Velmora start) || fail "Start cannot be found"
xdotool mousemove --sync "$x" "$y" click 1
wait_for_windows 60 Information 1 || fail "the click on Start asked nothing"
question="$(probe box Information)"
grep -qF "\"$typed_windows\"" <<<"$question" || fail "the question does not name the typed folder: $question"
keys_to "$(xdotool search --onlyvisible --name '^Information$' | head -1)" Return
wait_for_windows 10 Information 0 || fail "Enter did not answer the question"
wait_for_caption 60 "Обновление прервано!"
if log_text | grep -qF "$success_line"; then fail "a refused run logged the success line"; fi
[ "$(cat "$typed_folder/Program/Velmora.exe")" = "$old_program" ] || fail "a refused run changed Velmora.exe"

# --- 3. The first entry of "Сервис" (Online) on the client-only folder, by
# keyboard: the error box, titled as the program, answered with Enter.
keys_to_updater "$window" F10 Down Return
wait_for_windows 30 Updater_Velmora 2 || fail "the first entry of \"Сервис\" showed no error box"
error="$(probe box Updater_Velmora)"
grep -q 'СЕРВЕРНАЯ часть' <<<"$error" || fail "the error box says: $error"
box="$(xdotool search --onlyvisible --name '^Updater_Velmora$' | grep -vx "$window" | head -1)"
keys_to "$box" Return
wait_for_windows 10 Updater_Velmora 1 || fail "Enter did not close the error box"
log_text | grep -q 'СЕРВЕРНАЯ часть' || fail "the log has no error text for the mode command"
close_updater

# --- The branded look, for the picture in docs/window.md.
if [ -n "$pictures" ]; then
  branded_exe="$build/tools/window-win32/velmora-branded-window.exe"
  [ -f "$branded_exe" ] || fail "$branded_exe is missing; build it first"
  mkdir -p "$work/branded"
  "$wine" "$build/tools/velmora-package.exe" "$work/package" "$branded_exe" \
    "$work/branded/velmora-branded-window.exe" >/dev/null 2>&1 || fail "velmora-branded-window takes no package"
  (cd "$work/branded" && exec "$wine" velmora-branded-window.exe </dev/null >/dev/null 2>&1) &
  branded_pid=$!
  branded=""
  for _ in $(seq 1 300); do
    branded="$(xdotool search --onlyvisible --name 'обновление проекта' 2>/dev/null | head -1 || true)"
    [ -n "$branded" ] && break
    sleep 0.2
  done
  [ -n "$branded" ] || fail "the branded window did not open"
  xdotool mousemove 0 0
  sleep 1
  import -window "$branded" "$pictures/windows-window-branded.png"
  keys_to "$branded" alt+F4
  wait "$branded_pid" || true
  echo "Written: $pictures/windows-window-after-update.png, $pictures/windows-window-branded.png"
fi

echo "Windows window under X input: 3 runs passed in $((SECONDS - started)) s"
