#pragma once

// The mount table as /proc/self/mountinfo gives it, and the Windows drive
// type each mount stands for.

#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace updater::platform {

struct MountEntry {
  std::string mountPoint;      // unescaped, without trailing "/" except for "/"
  std::string fileSystemType;  // e.g. "ext4", "nfs4", "fuse.sshfs"
  std::string source;          // e.g. "/dev/sda1", "server:/export"
  unsigned deviceMajor = 0;
  unsigned deviceMinor = 0;
};

// One line of /proc/<pid>/mountinfo; nullopt for a line of another shape.
std::optional<MountEntry> ParseMountInfoLine(const std::string& line);

// Every well-formed line of a mountinfo text, in order.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// The mount that holds an absolute, normalised path: the longest mount point
// that is the path or one of its parent folders; the later of equal mount
// points (the one mounted over the other). nullptr when none does.
const MountEntry* FindHoldingMount(const std::vector<MountEntry>& mounts, const std::string& path);

// The drive type a mount stands for: network file systems are remote,
// optical ones CD, memory-backed ones RAM disks, a removable block device
// removable, everything else fixed.
DriveType ClassifyMount(const MountEntry& mount, bool removableDevice);

// Whether one syncfs(2) of the file system writes all it holds through to
// the disk, the disk's write cache included: the kernel's journaling and
// log-structured disk file systems, whose flush of the whole file system
// commits their journal or log with a cache flush, and the memory ones,
// which have no disk to reach. Not FUSE file systems (fuse.*, fuseblk, so
// ntfs-3g): the kernel passes syncfs on to none of them. Nor network file
// systems, nor the simpler disk ones (vfat, exfat, ntfs3, and ext2 where
// its own driver serves it), whose syncfs leaves the disk's cache
// unflushed where their fsync flushes it, nor overlay, whose flush is its
// upper file system's, whatever that is. Unknown types are not either.
bool SyncfsReachesTheDisk(const std::string& fileSystemType);

// Reads the removable flag of a block device from /sys (the flag of the
// whole disk for a partition). False when the device has none.
bool IsRemovableBlockDevice(unsigned major, unsigned minor);

}  // namespace updater::platform
