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

// Reads the removable flag of a block device from /sys (the flag of the
// whole disk for a partition). False when the device has none.
bool IsRemovableBlockDevice(unsigned major, unsigned minor);

}  // namespace updater::platform
