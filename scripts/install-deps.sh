#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/test-settings.sh"

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  libgcrypt20-dev
  qt6-base-dev
  xvfb xauth fonts-dejavu-core
  procps psmisc
  ansible-core  # runs the rollout playbook (deploy/) in its test
  osslsigncode openssl  # signs the Windows updater (velmora-package); its tests' certificate
  libfuse3-dev fuse3  # powercut-fs (tests/powercut), the file system that cuts the power
  clang-format git  # scripts/check-format.sh: the tracked C++ files as .clang-format writes them
  e2fsprogs  # mkfs.ext4: the small volume of the rehearsal's full-disk test
  iproute2  # ip: the loopback of the network namespaces that the server tests and the power cuts make
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $FIREBIRD_TEST_PASSWORD" \
    | debconf-set-selections
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
