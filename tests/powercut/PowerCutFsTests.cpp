// What a cut leaves in the backing folder: each case lays out the backing
// folder, mounts powercut-fs over it, changes files through the mount,
// cuts (or unmounts cleanly), and then reads the backing folder itself.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "tests/powercut/FileCalls.h"
#include "tests/powercut/MountedPowerCutFs.h"
#include "tests/support/TempFolder.h"

namespace powercut::testing {
namespace {

namespace fs = std::filesystem;
using Path = const fs::path&;

// One row of the table below. layout fills the backing folder before the mount exists, act works
// through the mount point, and check runs once the daemon has ended. The name becomes part of the
// gtest name, so it must be unique and hold only letters, digits and underscores.
struct CutCase {
  const char* name;
  std::function<void(Path backing)> layout;
  std::function<void(MountedPowerCutFs& mount, Path at)> act;
  std::function<void(Path backing)> check;
};

// A failing case is named, not dumped as bytes.
void PrintTo(const CutCase& cut, std::ostream* out) { *out << cut.name; }

// A backing folder with d/a = "old" in it.
void OneFile(Path backing) {
  fs::create_directory(backing / "d");
  Put(backing / "d" / "a", "old");
}

// A page of text, and the same page with its first byte garbled as the
// garble command does it.
const std::string kPage = std::string(4096, 'n');
// Inverts all eight bits of the first byte: 'n', 0x6e, becomes 0x91. The string may not be empty,
// since front() needs a byte.
std::string Garbled(std::string bytes) {
  bytes.front() = static_cast<char>(~bytes.front());
  return bytes;
}

// A failed ASSERT_EQ returns from this helper alone, not from the case that called it. Cut stands
// last in each act that uses it, so no later step runs on a mount that was not cut.
void Cut(MountedPowerCutFs& mount, const std::string& command = "cut") {
  ASSERT_EQ(mount.Command(command), 0) << command;
}

// A file's bytes and its name become durable apart: a flush of the file saves the bytes, a flush
// of its folder saves the name. Many rows come in pairs that differ in one flush, so that a
// failure shows which of the two went wrong.
const CutCase kCases[] = {
    {"unflushed_write_is_lost", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Put(at / "d" / "a", "new data");
       // Reads see the cached state, as they see a page cache.
       EXPECT_EQ(Get(at / "d" / "a"), "new data");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "a"), "old"); }},
    {"flushed_write_survives", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Put(at / "d" / "a", "new data");
       Flushed(at / "d" / "a");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "a"), "new data"); }},
    {"data_flush_makes_the_data_durable", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Put(at / "d" / "a", "new data");
       // The true asks for fdatasync. FUSE brings it to the same operation as fsync, and
       // FlushFileData ignores the flag that tells them apart.
       Flushed(at / "d" / "a", true);
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "a"), "new data"); }},
    {"new_file_flushed_without_its_folder_loses_its_name", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Put(at / "d" / "new", "data");
       // The bytes are durable now, but no durable folder entry names them, so the backing object
       // lies in the orphans folder. After the cut both the name and that folder have to be gone.
       Flushed(at / "d" / "new");
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_FALSE(fs::exists(backing / "d" / "new"));
       EXPECT_FALSE(fs::exists(backing / ".powercut-orphans"));
     }},
    {"new_file_flushed_with_its_folder_is_there", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Put(at / "d" / "new", "data");
       Flushed(at / "d" / "new");
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "new"), "data"); }},
    {"folder_flushed_before_the_file_names_an_empty_file", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Put(at / "d" / "new", "data");
       // Only the entry is made durable here. The four bytes are still dirty when the cut comes,
       // so the name survives with an empty file.
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "new"), ""); }},
    {"rename_without_folder_flush_keeps_the_old_name", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::rename(at / "d" / "a", at / "d" / "b");
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_EQ(Get(backing / "d" / "a"), "old");
       EXPECT_FALSE(fs::exists(backing / "d" / "b"));
     }},
    {"rename_with_folder_flush_takes_the_new_name", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::rename(at / "d" / "a", at / "d" / "b");
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_FALSE(fs::exists(backing / "d" / "a"));
       EXPECT_EQ(Get(backing / "d" / "b"), "old");
     }},
    {"flushed_copy_renamed_over_a_file_replaces_it", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       // The updater's way: a copy under a temporary name, flushed, renamed
       // into place without replacing anything else, and the folder flushed.
       Put(at / "d" / ".a.copy", "replacement");
       // This flush must come before the folder's. Otherwise the durable rename could put a file
       // without its bytes in the place of "old".
       Flushed(at / "d" / ".a.copy");
       // The name is taken, so this rename has to fail and leave both files as they are; the plain
       // rename below then replaces the old one.
       EXPECT_EQ(renameat2(AT_FDCWD, (at / "d" / ".a.copy").c_str(), AT_FDCWD, (at / "d" / "a").c_str(),
                           RENAME_NOREPLACE),
                 -1);
       EXPECT_EQ(errno, EEXIST);
       fs::rename(at / "d" / ".a.copy", at / "d" / "a");
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_EQ(Get(backing / "d" / "a"), "replacement");
       EXPECT_FALSE(fs::exists(backing / "d" / ".a.copy"));
     }},
    {"no_replace_rename_into_a_free_name", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Call(renameat2(AT_FDCWD, (at / "d" / "a").c_str(), AT_FDCWD, (at / "d" / "b").c_str(),
                      RENAME_NOREPLACE),
            "renameat2");
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_FALSE(fs::exists(backing / "d" / "a"));
       EXPECT_EQ(Get(backing / "d" / "b"), "old");
     }},
    {"exchange_swaps_both_names", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Put(at / "d" / "b", "other");
       Flushed(at / "d" / "b");
       Call(renameat2(AT_FDCWD, (at / "d" / "a").c_str(), AT_FDCWD, (at / "d" / "b").c_str(),
                      RENAME_EXCHANGE),
            "renameat2");
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_EQ(Get(backing / "d" / "a"), "other");
       EXPECT_EQ(Get(backing / "d" / "b"), "old");
     }},
    {"rename_between_folders_is_durable_with_either_folder", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::create_directory(at / "e");
       // Makes the new folder durable first, so that the case is about the move alone. Afterwards
       // only the target folder is flushed, yet the old name must vanish from d too: the file may
       // not be left under both names.
       Flushed(at);
       fs::rename(at / "d" / "a", at / "e" / "a");
       Flushed(at / "e");
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_FALSE(fs::exists(backing / "d" / "a"));
       EXPECT_EQ(Get(backing / "e" / "a"), "old");
     }},
    {"renamed_folder_keeps_what_it_holds", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::rename(at / "d", at / "d_");
       Flushed(at);
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_FALSE(fs::exists(backing / "d"));
       EXPECT_EQ(Get(backing / "d_" / "a"), "old");
     }},
    {"unlink_without_folder_flush_keeps_the_file", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::remove(at / "d" / "a");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "a"), "old"); }},
    {"unlink_with_folder_flush_removes_the_file", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::remove(at / "d" / "a");
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) { EXPECT_FALSE(fs::exists(backing / "d" / "a")); }},
    {"tree_removed_with_only_its_top_flushed_is_gone", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::remove_all(at / "d");
       // No flush of d came between the removal of its file and its own. This one flush must
       // therefore also clear what the backing d still holds, since a folder that is not empty
       // cannot be removed.
       Flushed(at);
       Cut(mount);
     },
     [](Path backing) { EXPECT_FALSE(fs::exists(backing / "d")); }},
    {"new_folder_flushed_without_its_parent_is_gone", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::create_directory(at / "d" / "n");
       Put(at / "d" / "n" / "f", "data");
       Flushed(at / "d" / "n" / "f");
       Flushed(at / "d" / "n");
       Cut(mount);
     },
     [](Path backing) { EXPECT_FALSE(fs::exists(backing / "d" / "n")); }},
    {"new_folder_flushed_from_the_bottom_up_is_there", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::create_directories(at / "d" / "n" / "m");
       Put(at / "d" / "n" / "m" / "f", "data");
       // Each flush saves one link of the chain: the bytes of f, then the entries f in m, m in n,
       // and n in d. Without the last, nothing below n could be reached after the cut, as the case
       // above shows.
       Flushed(at / "d" / "n" / "m" / "f");
       Flushed(at / "d" / "n" / "m");
       Flushed(at / "d" / "n");
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "n" / "m" / "f"), "data"); }},
    {"unflushed_truncation_keeps_the_size", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::resize_file(at / "d" / "a", 1);
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "a"), "old"); }},
    {"bytes_a_truncation_hid_stay_hidden", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::resize_file(at / "d" / "a", 1);
       // The size goes from 3 to 1 to 6. Byte 0 stays "o", bytes 1 to 3 are zeros, and "xy" lies
       // at 4 and 5; the hidden "ld" must not return. The expected string is given its length, 6,
       // because it would otherwise end at the first zero.
       PutAt(at / "d" / "a", 4, "xy");
       EXPECT_EQ(Get(at / "d" / "a"), std::string("o\0\0\0xy", 6));
       Flushed(at / "d" / "a");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "a"), std::string("o\0\0\0xy", 6)); }},
    {"torn_cut_writes_the_first_half_of_the_last_write",
     [](Path backing) {
       fs::create_directory(backing / "d");
       Put(backing / "d" / "a", "aaaaaaaa");
     },
     [](MountedPowerCutFs& mount, Path at) {
       // Half of eight bytes is four, so the torn cut lays "bbbb" over the first four and leaves
       // "aaaa" behind them. Nothing was flushed, so that half is all that arrives.
       PutAt(at / "d" / "a", 0, "bbbbbbbb");
       Cut(mount, "cut torn");
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "a"), "bbbbaaaa"); }},
    {"garbled_write_reaches_the_backing_file_while_the_cached_pages_keep_the_good_byte", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       EXPECT_EQ(mount.Command("garble /d"), EISDIR);
       EXPECT_EQ(mount.Command("garble /d/missing"), ENOENT);
       // A whole page, which the kernel caches as it is written.
       Put(at / "d" / "a", kPage);
       ASSERT_EQ(mount.Command("garble /d/a"), 0);
       Flushed(at / "d" / "a");
       EXPECT_EQ(mount.StatusNumber("garbled"), 1u);
       // The backing file is garbled by now, while keep_cache lets the kernel's good page outlive
       // the open. The order of these reads matters: once GetDroppingCache has dropped the page,
       // its own read caches the garbled one, and the good byte cannot be seen through the mount
       // again.
       EXPECT_TRUE(Get(at / "d" / "a") == kPage) << "a new open reads the cached page";
       EXPECT_TRUE(GetPastCache(at / "d" / "a") == Garbled(kPage));
       EXPECT_TRUE(Get(at / "d" / "a") == kPage) << "a direct read leaves the cached page";
       EXPECT_TRUE(GetDroppingCache(at / "d" / "a") == Garbled(kPage));
       EXPECT_TRUE(Get(at / "d" / "a") == Garbled(kPage)) << "the page was read again";
       Cut(mount);
     },
     [](Path backing) { EXPECT_TRUE(Get(backing / "d" / "a") == Garbled(kPage)); }},
    {"garble_waits_for_a_write_through_that_carries_data", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       ASSERT_EQ(mount.Command("garble /d/a"), 0);
       // Nothing is dirty, so this flush carries no data and the mark stays. The next one carries
       // only "L", 0x4c, at offset 1, which becomes 0xb3; the bytes around it were not written and
       // keep their values.
       Flushed(at / "d" / "a");
       EXPECT_EQ(mount.StatusNumber("garbled"), 0u);
       PutAt(at / "d" / "a", 1, "L");
       Flushed(at / "d" / "a");
       // The literal is split because "d" is a hexadecimal digit and would be taken into the
       // escape.
       EXPECT_EQ(GetPastCache(at / "d" / "a"),
                 "o\xb3"
                 "d");
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_EQ(Get(backing / "d" / "a"),
                 "o\xb3"
                 "d");
     }},
    {"garbled_byte_written_again_is_good_after_the_next_flush", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       ASSERT_EQ(mount.Command("garble /d/a"), 0);
       Put(at / "d" / "a", "new");
       Flushed(at / "d" / "a");
       // The mark was used up by the flush above, which inverted the "n". Writing that byte again
       // makes it dirty, so the next flush replaces the garbled one.
       PutAt(at / "d" / "a", 0, "N");
       Flushed(at / "d" / "a");
       EXPECT_EQ(GetPastCache(at / "d" / "a"), "New");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "d" / "a"), "New"); }},
    {"owner_mode_and_times_reach_the_backing_file", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Put(at / "d" / "new", "data");
       Call(chown((at / "d" / "new").c_str(), 1234, 5678), "chown");
       Call(chmod((at / "d" / "new").c_str(), 0640), "chmod");
       const timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
       // The times are set after the write, which would put the current time in their place. The
       // second entry is the modification time, the one the check looks at.
       Call(utimensat(AT_FDCWD, (at / "d" / "new").c_str(), times, 0), "utimensat");
       Flushed(at / "d" / "new");
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) {
       const struct stat info = InfoOf(backing / "d" / "new");
       EXPECT_EQ(info.st_uid, 1234u);
       EXPECT_EQ(info.st_gid, 5678u);
       EXPECT_EQ(info.st_mode & 07777, 0640u);
       EXPECT_EQ(info.st_mtim.tv_sec, 1100000000);
     }},
    {"unflushed_mode_change_is_lost", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       Call(chmod((at / "d" / "a").c_str(), 0600), "chmod");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(InfoOf(backing / "d" / "a").st_mode & 07777, 0644u); }},
    {"symbolic_link_is_durable_with_its_folder", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::create_symlink("a", at / "d" / "link");
       EXPECT_EQ(fs::read_symlink(at / "d" / "link"), "a");
       // The link cannot be flushed through its own path, since Flush's open would follow it to
       // the file. The folder's flush has to save the link's target together with its name.
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) { EXPECT_EQ(fs::read_symlink(backing / "d" / "link"), "a"); }},
    {"hard_link_names_the_same_file", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::create_hard_link(at / "d" / "a", at / "d" / "b");
       Flushed(at / "d");
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_EQ(InfoOf(backing / "d" / "a").st_ino, InfoOf(backing / "d" / "b").st_ino);
     }},
    {"sync_makes_everything_durable", OneFile,
     [](MountedPowerCutFs& mount, Path at) {
       fs::create_directories(at / "d" / "n");
       Put(at / "d" / "n" / "f", "data");
       fs::rename(at / "d" / "a", at / "d" / "n" / "a");
       // This one command has to save a new folder, a new file in it and a move between folders,
       // with no flush from the test.
       ASSERT_EQ(mount.Command("sync"), 0);
       Cut(mount);
     },
     [](Path backing) {
       EXPECT_EQ(Get(backing / "d" / "n" / "f"), "data");
       EXPECT_EQ(Get(backing / "d" / "n" / "a"), "old");
       EXPECT_FALSE(fs::exists(backing / "d" / "a"));
     }},
    {"clean_unmount_makes_everything_durable", OneFile,
     [](MountedPowerCutFs&, Path at) {
       // There is no cut here. The test body's Unmount leads to Destroy, which has the file system
       // write out what is pending before the daemon ends.
       fs::create_directories(at / "d" / "n");
       Put(at / "d" / "n" / "f", "data");
       fs::remove(at / "d" / "a");
     },
     [](Path backing) {
       EXPECT_EQ(Get(backing / "d" / "n" / "f"), "data");
       EXPECT_FALSE(fs::exists(backing / "d" / "a"));
       EXPECT_FALSE(fs::exists(backing / ".powercut-orphans"));
     }},
    {"cut_at_freezes_right_after_that_flush",
     [](Path backing) {
       Put(backing / "a", "0");
       Put(backing / "b", "0");
     },
     [](MountedPowerCutFs& mount, Path at) {
       ASSERT_EQ(mount.Command("cut-at 2"), 0);
       Put(at / "a", "1");
       Flushed(at / "a");
       Put(at / "b", "1");
       EXPECT_EQ(Flush(at / "b"), 0);  // the second flush, done before the cut
       // The control file still answers on a frozen mount because its open is handled before the
       // check for frozen. Ordinary paths get EIO, so the O_TRUNC below cannot empty the file and
       // its "1" stays.
       EXPECT_NE(mount.Status().find("state frozen"), std::string::npos);
       EXPECT_EQ(open((at / "a").c_str(), O_WRONLY | O_TRUNC), -1);
       EXPECT_EQ(errno, EIO);
       EXPECT_EQ(mkdir((at / "n").c_str(), 0755), -1);
       EXPECT_EQ(errno, EIO);
     },
     [](Path backing) {
       EXPECT_EQ(Get(backing / "a"), "1");
       EXPECT_EQ(Get(backing / "b"), "1");
       EXPECT_FALSE(fs::exists(backing / "n"));
     }},
    {"cut_before_freezes_in_place_of_that_flush",
     [](Path backing) {
       Put(backing / "a", "0");
       Put(backing / "b", "0");
     },
     [](MountedPowerCutFs& mount, Path at) {
       ASSERT_EQ(mount.Command("cut-before 2"), 0);
       Put(at / "a", "1");
       Flushed(at / "a");
       Put(at / "b", "1");
       // Flush returns the errno where Flushed would throw, and here the failure is what is
       // wanted. The cut takes the place of this second flush, so the backing file keeps "0".
       EXPECT_EQ(Flush(at / "b"), EIO);
       EXPECT_NE(mount.Status().find("state frozen"), std::string::npos);
     },
     [](Path backing) {
       EXPECT_EQ(Get(backing / "a"), "1");
       EXPECT_EQ(Get(backing / "b"), "0");
     }},
    {"cut_before_torn_tears_the_write_the_flush_was_for",
     [](Path backing) { Put(backing / "a", "aaaaaaaa"); },
     [](MountedPowerCutFs& mount, Path at) {
       ASSERT_EQ(mount.Command("cut-before 1 torn"), 0);
       PutAt(at / "a", 0, "bbbbbbbb");
       // This is the first flush, so the cut comes in its place and tears the eight-byte write:
       // four bytes arrive although the call fails. A failed flush therefore does not mean that
       // nothing was written.
       EXPECT_EQ(Flush(at / "a", true), EIO);
     },
     [](Path backing) { EXPECT_EQ(Get(backing / "a"), "bbbbaaaa"); }},
    {"a_cut_may_count_one_kind_of_flush_alone", [](Path backing) { fs::create_directory(backing / "d"); },
     [](MountedPowerCutFs& mount, Path at) {
       ASSERT_EQ(mount.Command("cut-at 1 folder-flushes"), 0);
       for (const char* name : {"f", "g", "h"}) {
         Put(at / "d" / name, "data");
         Flushed(at / "d" / name);
       }
       // Three file flushes have gone by and the cut is still armed, because only folder flushes
       // count towards it. The flush of d is the first of those and sets it off.
       EXPECT_NE(mount.Status().find("armed cut-at 1 folder-flushes"), std::string::npos);
       Flushed(at / "d");
       // The mount is frozen, so Flush already gets EIO from its open and never reaches fsync.
       EXPECT_EQ(Flush(at / "d" / "f"), EIO);
     },
     [](Path backing) {
       for (const char* name : {"f", "g", "h"}) EXPECT_EQ(Get(backing / "d" / name), "data");
     }},
    {"folder_flushes_count_as_flushes_for_a_cut", [](Path backing) { fs::create_directory(backing / "d"); },
     [](MountedPowerCutFs& mount, Path at) {
       // With no kind given, both kinds share one count: the file's flush is the first and the
       // folder's the second. Both finish before the freeze, so the file is there with its data,
       // and the next create is refused.
       ASSERT_EQ(mount.Command("cut-at 2"), 0);
       Put(at / "d" / "f", "data");
       Flushed(at / "d" / "f");
       Flushed(at / "d");
       EXPECT_EQ(open((at / "d" / "g").c_str(), O_WRONLY | O_CREAT, 0644), -1);
       EXPECT_EQ(errno, EIO);
     },
     [](Path backing) {
       EXPECT_EQ(Get(backing / "d" / "f"), "data");
       EXPECT_FALSE(fs::exists(backing / "d" / "g"));
     }},
};

class PowerCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(PowerCut, LeavesWhatWasFlushed) {
  // Skipping returns from the test before any folder is made, so a machine that cannot mount
  // reports a skip and not a failure.
  if (const auto why = WhyNoMount()) GTEST_SKIP() << *why;
  const updater::testsupport::TempFolder root("powercut-test-");
  const fs::path backing = root.Path() / "backing";
  // The mount point must start on the same device as its parent, because the wait for the mount
  // looks for the two to differ.
  const fs::path at = root.Path() / "mount";
  fs::create_directory(backing);
  fs::create_directory(at);
  GetParam().layout(backing);
  {
    // The inner block ends the mount before the backing folder is checked. If act throws, the
    // destructor still unmounts, and does so before root, declared earlier, is destroyed.
    MountedPowerCutFs mount(backing, at);
    GetParam().act(mount, at);
    // This is waitpid's raw status, so 0 means a normal exit with code 0; a daemon killed by a
    // signal fails here too. An ASSERT that fails in act returns from act alone, so this line
    // still runs.
    EXPECT_EQ(mount.Unmount(), 0) << "powercut-fs's exit status";
  }
  GetParam().check(backing);
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerCut, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace powercut::testing
