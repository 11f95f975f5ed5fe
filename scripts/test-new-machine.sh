#!/usr/bin/env bash
# Runs the test command as a new Debian 12 machine would: in a clean Debian 12
# root made by debootstrap, with the archive's own packages (bookworm,
# bookworm-updates and bookworm-security, as a fresh installation lists them),
# nothing installed beyond the minimal base and the release's compiler and
# test libraries, and a clone of this checkout in /root (a folder closed to
# other users). A build that depends on a package
# this machine happens to have, or on a patch level that some other install
# brought along, fails here before it fails on an operator's machine.
#
# The root runs in namespaces of its own: a mount namespace (nothing is left
# mounted), a process namespace (the test server dies with it) and a network
# namespace with its own loopback, so that its test server on port 3051 does
# not meet this machine's. slirp4netns gives that namespace its way out to
# Debian's archive.
#
#   scripts/test-new-machine.sh [COMMIT]      default: HEAD
#
# NEW_MACHINE_ROOT moves the root (default /var/tmp/velmora-new-machine; it is
# made anew each time); NEW_MACHINE_COMMAND replaces the command run in the
# clone (default: bash .ci/run), e.g. "bash scripts/test-linux.sh" for the
# Linux half alone. Costs about 3 GB of disk and, on 2 cores without a
# compiler cache, about as long as CI's own run plus the base system (a few
# minutes). Run as root.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="$(git -C "$top" rev-parse "${1:-HEAD}")"
root="${NEW_MACHINE_ROOT:-/var/tmp/velmora-new-machine}"
command="${NEW_MACHINE_COMMAND:-bash .ci/run}"
mirror=http://deb.debian.org/debian
preinstalled=g++,make,cmake,libgtest-dev,libgmock-dev,libbenchmark-dev

if [ "$(id -u)" != 0 ]; then
  echo "test-new-machine: run as root" >&2
  exit 64
fi

missing=()
for p in debootstrap slirp4netns iproute2 util-linux git; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Anything left mounted under an old root would be deleted through its mount.
remove_root() {
  [ -d "$root" ] || return 0
  if grep -q " $root/" /proc/self/mounts; then
    echo "test-new-machine: something is still mounted under $root; not removing it" >&2
    exit 1
  fi
  rm -rf --one-file-system "$root"
}
remove_root

started=$SECONDS
# A new machine comes with the compiler and the test libraries of the
# release it was made from, not their later security updates: install them
# from the release alone, then list the updates as the machine does.
debootstrap --variant=minbase --include="$preinstalled" bookworm "$root" "$mirror" >/dev/null
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"
[ -s "$root/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost\n' \
  >"$root/etc/hosts"
chmod 700 "$root/root"
git clone -q --no-hardlinks "$top" "$root/root/velmora"
git -C "$root/root/velmora" checkout -q "$commit"
echo "test-new-machine: Debian 12 root ready in $((SECONDS - started)) s; running \"$command\" at $commit"

# Inside the namespaces: the file systems a machine has, then the command.
inside=$(cat <<'INSIDE'
set -euo pipefail
root="$1" command="$2"
mount --make-rprivate /
# The root is a mount of its own, as a machine's root is: the updater tells
# a local drive by the mount that holds a folder.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
ip link set lo up
# The way out comes up once slirp4netns (outside) has made tap0.
for _ in $(seq 100); do ip link show tap0 >/dev/null 2>&1 && break; sleep 0.1; done
exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
  LANG=C.UTF-8 /bin/bash -c 'cd /root/velmora && eval "$1"' run "$command"
INSIDE
)
unshare --mount --net --pid --fork --kill-child bash -c "$inside" inside "$root" "$command" &
runner=$!
# The namespace is the child of unshare; slirp4netns joins its network.
namespace_pid=""
for _ in $(seq 100); do
  namespace_pid="$(pgrep -P "$runner" | head -n 1 || true)"
  [ -n "$namespace_pid" ] && break
  sleep 0.1
done
slirp4netns --configure --mtu=65520 --disable-host-loopback "$namespace_pid" tap0 >/dev/null 2>&1 &
slirp=$!
status=0
wait "$runner" || status=$?
kill "$slirp" 2>/dev/null || true
wait "$slirp" 2>/dev/null || true
echo "test-new-machine: \"$command\" ended with $status after $((SECONDS - started)) s"
[ "$status" = 0 ] && remove_root
exit "$status"
