/*
 * Turns mountinfo text into entries, picks the one that holds a path and sorts it into a drive
 * type. ParseMountInfo feeds each line to ParseMountInfoLine and drops those it rejects, keeping
 * the order, on which FindHoldingMount relies when one mount covers another. ClassifyMount judges
 * by the file system type first and takes the removable flag from its caller, who can get it from
 * IsRemovableBlockDevice with the entry's device numbers.
 */
#include "platform/posix/MountTable.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string_view>

namespace updater::platform {
namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in paths as
// three-digit octal escapes.
std::string Unescape(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound makes sure all three digits are there: "/a\040b" becomes "/a b", while a backslash
    // with fewer characters after it is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string digits = text.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        result += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

std::vector<std::string> SplitOnBlanks(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  std::string field;
  while (stream >> field) fields.push_back(field);
  return fields;
}

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    if (text == name) return true;
  }
  return false;
}

bool IsNetworkFileSystem(const std::string& type) {
  // Types are compared whole, so a FUSE file system counts only under its full name, such as
  // "fuse.sshfs".
  return IsOneOf(
      type, {"nfs",       "nfs4",        "cifs",           "smb3",           "smbfs",       "ncpfs",
             "afs",       "9p",          "ceph",           "glusterfs",      "lustre",      "coda",
             "davfs",     "sshfs",       "fuse.sshfs",     "fuse.glusterfs", "fuse.davfs2", "fuse.rclone",
             "fuse.s3fs", "fuse.cephfs", "fuse.gvfsd-fuse"});
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::optional<MountEntry> ParseMountInfoLine(const std::string& line) {
  // id parent major:minor root mount-point options [optional fields...] - type source super-options
  const std::vector<std::string> fields = SplitOnBlanks(line);
  if (fields.size() < 7) return std::nullopt;
  // The optional fields vary in number, so the "-" is searched for from the first place it can
  // stand. In "30 1 8:2 / /srv rw shared:4 - ext4 /dev/sda2 rw" it is field 7, which makes field 8
  // the type and field 9 the source.
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (separator + 2 >= fields.size()) return std::nullopt;

  MountEntry entry;
  const std::string& device = fields[2];
  const auto colon = device.find(':');
  if (colon == std::string::npos) return std::nullopt;
  // stoul throws when no number can be read or it is too large; such a line is rejected like any
  // other malformed one.
  try {
    entry.deviceMajor = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
    entry.deviceMinor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  entry.mountPoint = Unescape(fields[4]);
  if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') return std::nullopt;
  while (entry.mountPoint.size() > 1 && entry.mountPoint.back() == '/') entry.mountPoint.pop_back();
  entry.fileSystemType = fields[separator + 1];
  entry.source = Unescape(fields[separator + 2]);
  return entry;
}

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountEntry> mounts;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (auto entry = ParseMountInfoLine(line)) mounts.push_back(std::move(*entry));
  }
  return mounts;
}

const MountEntry* FindHoldingMount(const std::vector<MountEntry>& mounts, const std::string& path) {
  const MountEntry* best = nullptr;
  for (const auto& mount : mounts) {
    const std::string& point = mount.mountPoint;
    // The character after the prefix must be a slash, so "/mnt/data" holds "/mnt/data/x" but not
    // "/mnt/database". "/" is taken apart because it already ends in the slash this test looks
    // for.
    const bool holds = point == "/" || (StartsWith(path, point) &&
                                        (path.size() == point.size() || path[point.size()] == '/'));
    // Two holders of equal length are the same mount point, and >= lets the later one win. The
    // result points into the caller's vector and lasts only as long as that stays unchanged.
    if (holds && (best == nullptr || point.size() >= best->mountPoint.size())) best = &mount;
  }
  return best;
}

DriveType ClassifyMount(const MountEntry& mount, bool removableDevice) {
  const std::string& type = mount.fileSystemType;
  if (IsNetworkFileSystem(type)) return kDriveRemote;
  if (IsOneOf(type, {"iso9660", "udf"})) return kDriveCdRom;
  if (IsOneOf(type, {"tmpfs", "ramfs"})) return kDriveRamDisk;
  if (removableDevice) return kDriveRemovable;
  return kDriveFixed;
}

bool SyncfsReachesTheDisk(const std::string& fileSystemType) {
  return IsOneOf(fileSystemType,
                 {"ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "reiserfs", "nilfs2", "tmpfs", "ramfs"});
}

bool IsRemovableBlockDevice(unsigned major, unsigned minor) {
  if (major == 0) return false;  // not a block device (tmpfs, proc, fuse...)
  const std::string device = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  // A whole disk has the flag itself; a partition is a folder inside its disk.
  for (const char* candidate : {"/removable", "/../removable"}) {
    // For a partition such as 8:1 the first name does not exist, so the read fails and the second
    // is tried. The kernel resolves the 8:1 link before the "..", which therefore leads to the
    // disk's folder.
    std::ifstream flag(device + candidate);
    char value = 0;
    if (flag >> value) return value == '1';
  }
  return false;
}

}  // namespace updater::platform
