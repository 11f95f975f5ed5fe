// The mount table and the drive types it gives, from mountinfo texts and
// from this machine's real table.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/posix/MountTable.h"
#include "platform/posix/PosixFileSystem.h"

namespace updater::platform {
namespace {

// Tables of literal cases check the parser, the search for the mount holding a path, the drive
// type and the syncfs rule, so those tests give the same answer on every machine. A parsed line
// becomes a MountEntry, FindHoldingMount picks the entry for a path, and ClassifyMount turns its
// type and a removable flag into a drive type. The fixture at the end asks PosixFileSystem about
// the running machine; two of its tests first read the real table to see whether their assumption
// holds here.
TEST(MountInfoLine, FieldsAreTakenFromEitherSideOfTheSeparator) {
  struct Case {
    const char* line;
    const char* mountPoint;
    const char* type;
    const char* source;
    unsigned major;
    unsigned minor;
  };
  // The cases carry none, one or two optional fields before the lone "-", so the type and source
  // can't be taken by a fixed position from the start. The octal escape \040 comes back as a
  // space, and "/srv/share/" loses its last slash while "/" keeps its own.
  const Case cases[] = {
      {"27 1 254:0 / / rw,relatime - ext4 /dev/vda rw", "/", "ext4", "/dev/vda", 254, 0},
      {"36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue",
       "/mnt/parent", "ext3", "/dev/root", 98, 0},
      {"40 27 0:45 / /media/my\\040disk rw shared:7 master:2 - vfat /dev/sdb1 rw", "/media/my disk", "vfat",
       "/dev/sdb1", 0, 45},
      {"41 27 0:46 / /srv/share/ rw - nfs4 server:/export rw", "/srv/share", "nfs4", "server:/export", 0,
       46},
      {"42 27 0:47 / /home/u/remote rw,nosuid - fuse.sshfs u@host:/data rw", "/home/u/remote", "fuse.sshfs",
       "u@host:/data", 0, 47},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto entry = ParseMountInfoLine(c.line);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->mountPoint, c.mountPoint);
    EXPECT_EQ(entry->fileSystemType, c.type);
    EXPECT_EQ(entry->source, c.source);
    EXPECT_EQ(entry->deviceMajor, c.major);
    EXPECT_EQ(entry->deviceMinor, c.minor);
  }
}

TEST(MountInfoLine, LinesOfAnotherShapeAreRefused) {
  // Each line breaks one rule: empty, no separator, no source after the type, a device number
  // without a colon, one that is not numeric, and a mount point that is not absolute.
  for (const char* line :
       {"", "27 1 254:0 / / rw", "27 1 254:0 / / rw - ext4", "27 1 2540 / / rw - ext4 /dev/vda rw",
        "27 1 x:y / / rw - ext4 /dev/vda rw", "27 1 254:0 / relative rw - ext4 /dev/vda rw"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(ParseMountInfoLine(line).has_value());
  }
  // A bad line costs only itself: of the garbage, the good line and the empty one, one entry is
  // left.
  EXPECT_EQ(ParseMountInfo("garbage\n27 1 254:0 / / rw - ext4 /dev/vda rw\n\n").size(), 1u);
}

TEST(HoldingMount, IsTheLongestMountPointOnAFolderBoundaryAndTheLastOfEqualOnes) {
  const auto mounts = ParseMountInfo(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 8:17 / /mnt/data rw - ext4 /dev/sdb1 rw\n"
      "3 1 0:30 / /dev/shm rw - tmpfs tmpfs rw\n"
      "4 1 0:31 / /dev/shm rw - tmpfs shm rw\n");
  struct Case {
    const char* path;
    const char* source;
  };
  // "/mnt/data2/Velmora" starts with the text "/mnt/data", but the next character is "2" and not a
  // slash, so the root mount holds it. Two mounts share /dev/shm; the later one covers the
  // earlier, hence the source "shm".
  const Case cases[] = {
      {"/", "/dev/sda1"},
      {"/mnt/data", "/dev/sdb1"},
      {"/mnt/data/Velmora/DB_Data", "/dev/sdb1"},
      {"/mnt/data2/Velmora", "/dev/sda1"},
      {"/mnt", "/dev/sda1"},
      {"/dev/shm/x", "shm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const MountEntry* mount = FindHoldingMount(mounts, c.path);
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->source, c.source);
  }
  EXPECT_EQ(FindHoldingMount({}, "/"), nullptr);
}

TEST(MountClassification, FollowsTheFileSystemTypeThenTheRemovableFlag) {
  struct Case {
    const char* type;
    bool removable;
    DriveType expected;
  };
  // For ext4 the flag alone decides between fixed and removable, while udf stays a CD-ROM even
  // with the flag set.
  const Case cases[] = {
      {"ext4", false, kDriveFixed},    {"xfs", false, kDriveFixed},     {"btrfs", false, kDriveFixed},
      {"overlay", false, kDriveFixed}, {"vfat", true, kDriveRemovable}, {"ext4", true, kDriveRemovable},
      {"nfs", false, kDriveRemote},    {"nfs4", false, kDriveRemote},   {"cifs", false, kDriveRemote},
      {"smb3", false, kDriveRemote},   {"sshfs", false, kDriveRemote},  {"fuse.sshfs", false, kDriveRemote},
      {"9p", false, kDriveRemote},     {"iso9660", false, kDriveCdRom}, {"udf", true, kDriveCdRom},
      {"tmpfs", false, kDriveRamDisk}, {"ramfs", false, kDriveRamDisk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.removable ? " removable" : ""));
    // Only the type is filled in, so the answer may not depend on the mount point, source or
    // device numbers.
    MountEntry mount;
    mount.fileSystemType = c.type;
    EXPECT_EQ(ClassifyMount(mount, c.removable), c.expected);
  }
}

TEST(SyncfsReach, IsTheKernelsJournalingDiskFileSystemsAndTheMemoryOnes) {
  struct Case {
    const char* type;
    bool reaches;
  };
  // Names must match exactly: "ext4" gives true, "EXT4" and the empty name false.
  const Case cases[] = {
      {"ext3", true},
      {"ext4", true},
      {"xfs", true},
      {"btrfs", true},
      {"f2fs", true},
      {"jfs", true},
      {"reiserfs", true},
      {"nilfs2", true},
      {"tmpfs", true},
      {"ramfs", true},
      // The kernel passes syncfs on to no FUSE file system: ntfs-3g is fuseblk.
      {"fuse", false},
      {"fuseblk", false},
      {"fuse.powercut", false},
      {"fuse.sshfs", false},
      {"fuse.ntfs-3g", false},
      {"ntfs-3g", false},
      // Their syncfs leaves the disk's cache where their fsync flushes it.
      {"vfat", false},
      {"msdos", false},
      {"exfat", false},
      {"ntfs3", false},
      {"ext2", false},
      {"overlay", false},
      {"nfs4", false},
      {"cifs", false},
      {"9p", false},
      {"virtiofs", false},
      {"zfs", false},
      {"", false},
      {"EXT4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(SyncfsReachesTheDisk(c.type), c.reaches);
  }
}

// This machine's own table: the root is a local disk, /dev/shm a RAM disk.
class RealMountTable : public ::testing::Test {
 protected:
  // Files under /proc report a size of zero, so the text is read to its end and not by size. If it
  // can't be opened, the table is empty and FindHoldingMount gives nullptr.
  std::vector<MountEntry> mounts() {
    std::ifstream file("/proc/self/mountinfo");
    return ParseMountInfo(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  }
  PosixFileSystem files;
};

TEST_F(RealMountTable, RootIsAFixedOrRemovableDisk) {
  EXPECT_EQ(files.VolumeRoot("/usr/bin"), files.VolumeRoot("/usr/bin/"));
  const DriveType type = files.GetDriveType("/");
  // Either type will do, as a machine may run from a removable disk; a container's overlay root
  // counts as fixed.
  EXPECT_TRUE(type == kDriveFixed || type == kDriveRemovable) << type;
}

TEST_F(RealMountTable, SharedMemoryIsARamDisk) {
  const auto all = mounts();
  const MountEntry* shm = FindHoldingMount(all, "/dev/shm");
  // Without a mount of its own, /dev/shm is held by one further up, so a found entry is not enough
  // and its mount point is compared too.
  if (shm == nullptr || shm->mountPoint != "/dev/shm" || shm->fileSystemType != "tmpfs") {
    GTEST_SKIP() << "this machine has no tmpfs on /dev/shm";
  }
  // The path need not exist: the root comes from the mount holding its name, and ends in a slash.
  EXPECT_EQ(files.VolumeRoot("/dev/shm/updater/not yet there"), "/dev/shm/");
  EXPECT_EQ(files.GetDriveType("/dev/shm/"), kDriveRamDisk);
  EXPECT_EQ(files.GetDriveType("/dev/shm"), kDriveRamDisk);
}

TEST_F(RealMountTable, AFolderThatIsNoMountPointHasNoRoot) {
  const auto all = mounts();
  const MountEntry* usr = FindHoldingMount(all, "/usr/share/doc");
  ASSERT_NE(usr, nullptr);
  if (usr->mountPoint == "/usr/share/doc") GTEST_SKIP() << "a mount point here";
  // GetDriveType answers for a mount point itself, not for a folder somewhere below one.
  EXPECT_EQ(files.GetDriveType("/usr/share/doc/"), kDriveNoRootDir);
  EXPECT_EQ(files.GetDriveType(""), kDriveNoRootDir);
  EXPECT_EQ(files.GetDriveType("relative/"), kDriveNoRootDir);
}

}  // namespace
}  // namespace updater::platform
