#!/usr/bin/env bash
# Sets up and starts the Firebird server the updater works with, as root:
#
# - Debian's Firebird 3 packages (scripts/install-deps.sh), the server port
#   3051 in /etc/firebird/3.0/firebird.conf (RemoteServicePort; Debian's
#   localhost-only RemoteBindAddress is kept);
# - the server under the application's own executable name and service:
#   /opt/QPX/Firebird/bin/fbsrvvlmr, registered in the registry file
#   ($VELMORA_REGISTRY_FILE, default /etc/opt/QPX/registry.reg) as the
#   service "NorvikFireXBirdServer", run as the user firebird, with
#   firebird.conf in its folder (a link to Debian's);
# - Debian's own firebird3.0 service stopped and kept from starting at boot:
#   only one server may run on an installation;
# - the service started through the updater's service layer, waiting until
#   the port answers.
#
# Safe to run again, with the server running or not.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/.." && pwd)"
source "$here/test-settings.sh"

bash "$here/install-deps.sh"

port="$FIREBIRD_TEST_PORT"
conf=/etc/firebird/3.0/firebird.conf
root=/opt/QPX/Firebird
service=NorvikFireXBirdServer
registry="${VELMORA_REGISTRY_FILE:-/etc/opt/QPX/registry.reg}"
tool_dir="${VELMORA_SETUP_BUILD:-$top/build-setup}"
tool="$tool_dir/tools/velmora-service"

# The updater's service tool, from a small build of its own: this script
# runs before the main build, on a new machine too. CMake reconfigures the
# folder by itself when the build description changes.
if [ ! -f "$tool_dir/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$tool_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$tool_dir" -j"$(nproc)" --target velmora-service >/dev/null

# Port. A changed port needs a restart of whichever server runs.
restart=no
if ! grep -q "^RemoteServicePort = $port\$" "$conf"; then
  sed -i -E "s/^#? ?RemoteServicePort = .*/RemoteServicePort = $port/" "$conf"
  restart=yes
fi
grep -q "^RemoteBindAddress = localhost\$" "$conf" ||
  echo "Warning: $conf does not bind the server to localhost" >&2

# Only one server: Debian's own service goes, now and at boot.
if pidof /usr/sbin/fbguard >/dev/null 2>&1 || pidof firebird >/dev/null 2>&1; then
  service firebird3.0 stop >/dev/null
fi
if [ -d /run/systemd/system ]; then
  systemctl disable firebird3.0 >/dev/null 2>&1 || true
elif command -v update-rc.d >/dev/null; then
  update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
fi

# The server under the application's name. The real binary sits in
# libexec; bin/fbsrvvlmr is a wrapper that accepts the port switch of the
# service's command line. Debian's server would take "-p" too, but then it
# listens on every interface; the wrapper instead checks that the switch
# names the configured port and starts the server, which then binds to
# localhost as firebird.conf says.
mkdir -p "$root/bin" "$root/libexec"
if ! [ /usr/sbin/firebird -ef "$root/libexec/fbsrvvlmr" ] &&
   ! cmp -s /usr/sbin/firebird "$root/libexec/fbsrvvlmr"; then
  rm -f "$root/libexec/fbsrvvlmr.new"
  ln /usr/sbin/firebird "$root/libexec/fbsrvvlmr.new" 2>/dev/null ||
    cp -p /usr/sbin/firebird "$root/libexec/fbsrvvlmr.new"
  mv -f "$root/libexec/fbsrvvlmr.new" "$root/libexec/fbsrvvlmr"
fi
cat >"$root/bin/fbsrvvlmr.new" <<WRAPPER
#!/bin/sh
# The Firebird server of the Velmora installation. Takes "-p <port>", which
# must be the RemoteServicePort of $conf.
set -eu
port=""
while [ \$# -gt 0 ]; do
  case "\$1" in
    -p) [ \$# -ge 2 ] || { echo "fbsrvvlmr: -p needs a port" >&2; exit 2; }
        port="\$2"; shift 2 ;;
    *) echo "fbsrvvlmr: unknown switch \$1" >&2; exit 2 ;;
  esac
done
configured=\$(sed -n -E 's/^RemoteServicePort *= *([0-9]+).*/\1/p' "$conf" | tail -n 1)
if [ -n "\$port" ] && [ "\$port" != "\${configured:-3050}" ]; then
  echo "fbsrvvlmr: port \$port is not the configured port \${configured:-3050} of $conf" >&2
  exit 2
fi
exec "$root/libexec/fbsrvvlmr"
WRAPPER
chmod 755 "$root/bin/fbsrvvlmr.new"
mv -f "$root/bin/fbsrvvlmr.new" "$root/bin/fbsrvvlmr"

# The server's folder holds its configuration, as on Windows, where the
# updater reads the server's mode: here a link to the file the server uses.
ln -sfn "$conf" "$root/firebird.conf"

# The registry: the service's key, as the Windows installation has it.
wanted_registry="$(cat <<REG
REGEDIT4

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\$service]
"DisplayName"="Velmora Firebird server"
"ImagePath"="$root/bin/fbsrvvlmr -p $port"
"ObjectName"="firebird"
REG
)"
if [ ! -f "$registry" ] || [ "$(cat "$registry")" != "$wanted_registry" ]; then
  mkdir -p "$(dirname "$registry")"
  printf '%s\n' "$wanted_registry" >"$registry.new"
  chmod 644 "$registry.new"
  mv -f "$registry.new" "$registry"
  restart=yes
fi

export VELMORA_REGISTRY_FILE="$registry"
if [ "$restart" = yes ]; then
  "$tool" stop "$service"
fi
"$tool" start "$service" --wait-port "$port" --timeout-ms 20000
