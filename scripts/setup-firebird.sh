#!/usr/bin/env bash
# Configures the local Firebird 3 server for port 3051 (localhost only, as
# Debian ships it) and starts it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/test-settings.sh"

conf=/etc/firebird/3.0/firebird.conf
if ! grep -q "^RemoteServicePort = $FIREBIRD_TEST_PORT\$" "$conf"; then
  sed -i -E "s/^#?RemoteServicePort = .*/RemoteServicePort = $FIREBIRD_TEST_PORT/" "$conf"
  service firebird3.0 stop >/dev/null 2>&1 || true
fi
service firebird3.0 start >/dev/null
for _ in $(seq 1 50); do
  if (exec 3<>/dev/tcp/127.0.0.1/"$FIREBIRD_TEST_PORT") 2>/dev/null; then exit 0; fi
  sleep 0.2
done
echo "The Firebird server does not answer on port $FIREBIRD_TEST_PORT" >&2
exit 1
