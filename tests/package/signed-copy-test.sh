#!/usr/bin/env bash
# A signed copy of the Windows program that carries the sample package, as
# the package builder signs an updater: the signature verifies (and fails
# once a byte changes), and the copy's own package checks pass on itself.
#   signed-copy-test.sh <packaged Windows program> <Wine loader>
set -euo pipefail
program="$1"
wine="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# A throw-away self-signed code-signing certificate; its password only ever
# in a file.
umask 077
head -c 24 /dev/urandom | base64 > password
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Velmora test signer" -addext extendedKeyUsage=codeSigning 2>/dev/null
openssl pkcs12 -export -in cert.pem -inkey key.pem -out signer.p12 -passout file:password

osslsigncode sign -pkcs12 signer.p12 -readpass password -h sha256 -in "$program" -out signed.exe >/dev/null
osslsigncode verify -in signed.exe -CAfile cert.pem >/dev/null

cp signed.exe changed.exe
offset=$(( $(stat -c %s changed.exe) / 2 ))
byte=$(od -An -tu1 -j "$offset" -N1 changed.exe | tr -d ' ')
printf "\\$(printf '%03o' $(( byte ^ 1 )))" | dd of=changed.exe bs=1 seek="$offset" conv=notrunc status=none
if osslsigncode verify -in changed.exe -CAfile cert.pem >/dev/null 2>&1; then
  echo "a changed byte still verifies" >&2
  exit 1
fi

"$wine" signed.exe --gtest_filter='PackagedUpdaterWindows.TheWholePackagePassesItsIntegrityCheck:PackagedUpdaterWindows.ACopyWithADamagedPackageGetsTheIntegrityMessage:PackagedUpdaterWindows.TheScriptComesBackByteForByteThroughTheResourceCalls'
