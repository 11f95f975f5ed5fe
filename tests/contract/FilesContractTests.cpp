// Files and folders: what every implementation of FileSystem must do the
// same way, checked on real files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/Path.h"
#include "tests/contract/ContractTarget.h"

namespace updater::contract {
namespace {

using platform::kAttributeDirectory;
using platform::kAttributeReadOnly;
using platform::kInvalidAttributes;

// The file's bytes as ReadFile gives them. A failed read is recorded with EXPECT, because ASSERT
// returns without a value and so cannot stand in a function that returns one; the caller then goes
// on and compares whatever the string holds.
std::string Content(platform::Env& env, const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(env.files.ReadFile(path, bytes)) << path;
  return bytes;
}

TEST_P(FilesContract, WholeFileWritesReadBackByteForByte) {
  const std::string file = JoinPath(target().TemporaryFolder(), "журнал с пробелами.log");
  // The length is spelled out because a string built from the literal alone would end at the nul,
  // after 12 of the 22 bytes. The lone carriage return, the CR LF pair and the bare LF each show
  // up any translation of line ends.
  const std::string first("\rfirst\r\nline\0with nul\n", 22);
  ASSERT_TRUE(env().files.WriteFile(file, first));
  EXPECT_EQ(Content(env(), file), first);
  ASSERT_TRUE(env().files.AppendFile(file, "\rsecond\r\n"));
  // Appending adds exactly the bytes given, with no separator: 22 + 9 = 31 bytes.
  EXPECT_EQ(Content(env(), file), first + "\rsecond\r\n");
  // Writing again starts the file afresh.
  ASSERT_TRUE(env().files.WriteFile(file, "x"));
  EXPECT_EQ(Content(env(), file), "x");
  // An empty write leaves an empty file, not a missing one: Content still needs ReadFile to
  // succeed.
  ASSERT_TRUE(env().files.WriteFile(file, ""));
  EXPECT_EQ(Content(env(), file), "");
}

TEST_P(FilesContract, AppendingToAMissingFileFailsAndCreatesNothing) {
  const std::string file = JoinPath(target().TemporaryFolder(), "removed.log");
  EXPECT_FALSE(env().files.AppendFile(file, "entry"));
  EXPECT_FALSE(env().files.FileExists(file));
  // Filled beforehand so that a failed read which clears or overwrites the caller's string is
  // noticed.
  std::string bytes = "unchanged";
  EXPECT_FALSE(env().files.ReadFile(file, bytes));
  EXPECT_EQ(bytes, "unchanged");
}

TEST_P(FilesContract, FoldersAreCreatedListedAndRemoved) {
  const std::string root = target().TemporaryFolder();
  const std::string folder = JoinPath(root, "Program Files");
  EXPECT_TRUE(env().files.CreateFolder(folder));
  EXPECT_FALSE(env().files.CreateFolder(folder)) << "an existing folder";
  EXPECT_TRUE(env().files.FolderExists(folder));
  EXPECT_FALSE(env().files.FileExists(folder));

  // Three missing levels are made by one call. Repeating it succeeds, unlike CreateFolder, which
  // refuses a name that exists.
  const std::string deep = JoinPath(JoinPath(JoinPath(root, "Новая"), "b c"), "d");
  EXPECT_TRUE(env().files.CreateFolderTree(deep));
  EXPECT_TRUE(env().files.CreateFolderTree(deep)) << "an existing tree";
  EXPECT_TRUE(env().files.FolderExists(deep));

  const std::string file = JoinPath(root, "file.txt");
  ASSERT_TRUE(env().files.WriteFile(file, "1"));
  // A file cannot serve as a parent folder, and in the next check its name also counts as taken
  // for CreateFolder.
  EXPECT_FALSE(env().files.CreateFolderTree(JoinPath(file, "below"))) << "a file in the way";
  EXPECT_FALSE(env().files.CreateFolder(file));

  auto entries = env().files.ListFolder(root);
  ASSERT_TRUE(entries.has_value());
  // The test relies on no order in the listing, so it sorts by the bytes of the names: 'P' (0x50)
  // comes before 'f' (0x66), and both before the UTF-8 lead byte of the Cyrillic name (0xD0). The
  // size of 3 also rules out entries for "." and ".." and for the folders deeper in the tree.
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "Program Files");
  EXPECT_TRUE((*entries)[0].isFolder);
  // isFolder and the attribute bit describe the same fact and have to agree.
  EXPECT_NE((*entries)[0].attributes & kAttributeDirectory, 0u);
  EXPECT_EQ((*entries)[1].name, "file.txt");
  EXPECT_FALSE((*entries)[1].isFolder);
  EXPECT_FALSE((*entries)[1].isLink);
  EXPECT_EQ((*entries)[2].name, "Новая");

  // A folder that cannot be listed gives no value, which keeps it apart from an empty folder with
  // its empty list.
  EXPECT_FALSE(env().files.ListFolder(JoinPath(root, "missing")).has_value());
  // It still holds "b c", so the removal must neither succeed nor take the contents along.
  EXPECT_FALSE(env().files.RemoveFolder(JoinPath(root, "Новая"))) << "not empty";
  EXPECT_TRUE(env().files.RemoveFolder(folder));
  EXPECT_FALSE(env().files.FolderExists(folder));
  EXPECT_FALSE(env().files.RemoveFolder(folder)) << "already gone";
}

TEST_P(FilesContract, ReadOnlyAttributeIsSetAndCleared) {
  const std::string root = target().TemporaryFolder();
  const std::string file = JoinPath(root, "settings.ini");
  ASSERT_TRUE(env().files.WriteFile(file, "a=1"));

  // Kept as the base for both changes below, so each one sets or clears single bits and passes the
  // others back as they were.
  const std::uint32_t plain = env().files.GetAttributes(file);
  // Must be ruled out before any bit is tested: the failure value is no set of attributes, and
  // masking it would say nothing about the file.
  ASSERT_NE(plain, kInvalidAttributes);
  EXPECT_EQ(plain & (kAttributeReadOnly | kAttributeDirectory), 0u);
  ASSERT_TRUE(env().files.SetAttributes(file, plain | kAttributeReadOnly));
  EXPECT_NE(env().files.GetAttributes(file) & kAttributeReadOnly, 0u);
  // The archive bit (0x20) is set by the tree deletion along with clearing
  // read-only; it must not make the call fail.
  ASSERT_TRUE(env().files.SetAttributes(file, (plain | 0x20u) & ~kAttributeReadOnly));
  EXPECT_EQ(env().files.GetAttributes(file) & kAttributeReadOnly, 0u);

  EXPECT_NE(env().files.GetAttributes(root) & kAttributeDirectory, 0u);
  const std::string missing = JoinPath(root, "missing.ini");
  EXPECT_EQ(env().files.GetAttributes(missing), kInvalidAttributes);
  // Setting attributes on a missing name fails, and the check after it makes sure the attempt did
  // not create the file.
  EXPECT_FALSE(env().files.SetAttributes(missing, 0));
  EXPECT_FALSE(env().files.FileExists(missing));
}

TEST_P(FilesContract, AReadOnlyFileRefusesAWholeFileWrite) {
  // Windows refuses it to an administrator too; the updater's own writes
  // (SaveExeResource) report it rather than replace a protected file.
  const std::string file = JoinPath(target().TemporaryFolder(), "files.exe");
  ASSERT_TRUE(env().files.WriteFile(file, "old"));
  ASSERT_TRUE(env().files.SetAttributes(file, kAttributeReadOnly));
  EXPECT_FALSE(env().files.WriteFile(file, "new"));
  // Read straight after the refused write, before Content makes another call through the same
  // files object.
  EXPECT_EQ(env().files.LastError().kind, platform::ErrorKind::AccessDenied);
  // The refusal has to come before the file is emptied; an implementation that truncates first and
  // fails later would be caught here.
  EXPECT_EQ(Content(env(), file), "old");
  // With the attribute cleared the same write succeeds, which shows that nothing else was holding
  // it back.
  ASSERT_TRUE(env().files.SetAttributes(file, 0));
  EXPECT_TRUE(env().files.WriteFile(file, "new"));
  EXPECT_EQ(Content(env(), file), "new");
}

TEST_P(FilesContract, CopyKeepsTheSourceAndHonoursFailIfExists) {
  const std::string root = target().TemporaryFolder();
  const std::string source = JoinPath(root, "new client.exe");
  const std::string copy = JoinPath(root, "client.exe");
  // Long enough that a copy made in blocks takes several: with 64 KiB blocks, four full ones and a
  // shorter fifth.
  const std::string bytes(300000, 'v');
  ASSERT_TRUE(env().files.WriteFile(source, bytes));

  // The last argument is fail-if-exists. With no target there yet it changes nothing, so this copy
  // succeeds.
  EXPECT_TRUE(env().files.CopyFile(source, copy, true));
  EXPECT_EQ(Content(env(), copy), bytes);
  EXPECT_EQ(Content(env(), source), bytes);

  // The target gets other bytes than the source, so a copy that wrongly replaces it can be told
  // from one that was refused.
  ASSERT_TRUE(env().files.WriteFile(copy, "old"));
  EXPECT_FALSE(env().files.CopyFile(source, copy, true));
  EXPECT_EQ(Content(env(), copy), "old");
  // The same pair of files with the flag off: the 3 old bytes give way to all 300000.
  EXPECT_TRUE(env().files.CopyFile(source, copy, false));
  EXPECT_EQ(Content(env(), copy), bytes);
}

TEST_P(FilesContract, CopyTakesTheReadOnlyAttributeAlong) {
  const std::string root = target().TemporaryFolder();
  const std::string source = JoinPath(root, "help.chm");
  ASSERT_TRUE(env().files.WriteFile(source, "help"));
  // Set after the write, since a read-only file refuses a whole-file write.
  ASSERT_TRUE(env().files.SetAttributes(source, kAttributeReadOnly));
  const std::string copy = JoinPath(root, "help copy.chm");
  ASSERT_TRUE(env().files.CopyFile(source, copy, false));
  EXPECT_NE(env().files.GetAttributes(copy) & kAttributeReadOnly, 0u);
  EXPECT_EQ(Content(env(), copy), "help");
}

TEST_P(FilesContract, CopyOfAMissingSourceFailsAndLeavesTheTarget) {
  const std::string root = target().TemporaryFolder();
  const std::string copy = JoinPath(root, "client.exe");
  ASSERT_TRUE(env().files.WriteFile(copy, "old"));
  // Replacing is allowed here, so only the missing source can stop the copy. It has to be noticed
  // before the target is opened for writing, or "old" would be lost.
  EXPECT_FALSE(env().files.CopyFile(JoinPath(root, "missing.exe"), copy, false));
  // Taken as a copy before Content reads a file through the same object. Callers get both a kind
  // to decide on and a text to show.
  const platform::SystemError error = env().files.LastError();
  EXPECT_EQ(error.kind, platform::ErrorKind::NotFound);
  EXPECT_FALSE(error.text.empty());
  EXPECT_EQ(Content(env(), copy), "old");
  // With a fresh target name, the failed copy must not leave an empty file behind either.
  EXPECT_FALSE(env().files.CopyFile(JoinPath(root, "missing.exe"), JoinPath(root, "n.exe"), false));
  EXPECT_FALSE(env().files.FileExists(JoinPath(root, "n.exe")));
}

TEST_P(FilesContract, MoveRenamesButNeverReplaces) {
  const std::string root = target().TemporaryFolder();
  const std::string a = JoinPath(root, "a.txt");
  const std::string b = JoinPath(root, "b.txt");
  ASSERT_TRUE(env().files.WriteFile(a, "A"));
  EXPECT_TRUE(env().files.MoveFile(a, b));
  EXPECT_FALSE(env().files.FileExists(a));
  EXPECT_EQ(Content(env(), b), "A");

  // Both names exist now, with different contents, so the checks after the refused move show that
  // neither file was touched.
  ASSERT_TRUE(env().files.WriteFile(a, "new A"));
  EXPECT_FALSE(env().files.MoveFile(a, b)) << "the target exists";
  EXPECT_EQ(Content(env(), a), "new A");
  EXPECT_EQ(Content(env(), b), "A");

  // A folder moves with everything below it, and can be moved back because the first move freed
  // its old name.
  const std::string folder = JoinPath(root, "Velmora");
  ASSERT_TRUE(env().files.CreateFolderTree(JoinPath(folder, "Program")));
  ASSERT_TRUE(env().files.WriteFile(JoinPath(JoinPath(folder, "Program"), "c.exe"), "C"));
  const std::string renamed = JoinPath(root, "Velmora_");
  EXPECT_TRUE(env().files.MoveFile(folder, renamed));
  EXPECT_EQ(Content(env(), JoinPath(JoinPath(renamed, "Program"), "c.exe")), "C");
  EXPECT_TRUE(env().files.MoveFile(renamed, folder));
  EXPECT_FALSE(env().files.MoveFile(JoinPath(root, "missing"), JoinPath(root, "other")));
}

// Greek and CJK letters have no Windows-1251 form: names made of them must
// come and go unchanged, and must never be taken for one another.
TEST_P(FilesContract, NamesOutsideTheAnsiCodePageAreListedCopiedRenamedAndDeleted) {
  const std::string root = target().TemporaryFolder();
  const std::string originals = JoinPath(root, "Ωμέγα");
  const std::string copies = JoinPath(root, "副本");
  ASSERT_TRUE(env().files.CreateFolder(originals));
  ASSERT_TRUE(env().files.CreateFolder(copies));
  std::vector<std::string> names = {"αβγ.txt", "δεζ.txt", "数据库.fdb", "Отчёт 文件.log"};
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Each file holds its own name, so a mix-up between files shows in the contents even where the
    // count of files is right.
    ASSERT_TRUE(env().files.WriteFile(JoinPath(originals, name), name)) << name;
  }

  auto entries = env().files.ListFolder(originals);
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> listed;
  for (const auto& entry : *entries) listed.push_back(entry.name);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, names);

  for (const std::string& name : names) {
    const std::string original = JoinPath(originals, name);
    const std::string copy = JoinPath(copies, name);
    EXPECT_TRUE(env().files.FileExists(original)) << name;
    EXPECT_NE(env().files.GetAttributes(original), kInvalidAttributes) << name;
    // With replacing allowed, two names that collapsed into one would overwrite each other without
    // an error; the count and the contents checked after the loop reveal that.
    ASSERT_TRUE(env().files.CopyFile(original, copy, false)) << name;
    EXPECT_EQ(Content(env(), copy), name);
    // Deleted inside the loop, while later originals are still waiting: removing the wrong one
    // would make a later round fail.
    ASSERT_TRUE(env().files.DeleteFile(original)) << name;
    EXPECT_FALSE(env().files.FileExists(original)) << name;
  }
  entries = env().files.ListFolder(copies);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->size(), names.size()) << "every copy kept its own name";
  for (const std::string& name : names) EXPECT_EQ(Content(env(), JoinPath(copies, name)), name);

  const std::string renamed = JoinPath(root, "Ωμέγα 文件夹");
  EXPECT_TRUE(env().files.MoveFile(copies, renamed));
  EXPECT_TRUE(env().files.FolderExists(renamed));
  // A path that is already absolute comes back unchanged, letters outside the code page included.
  EXPECT_EQ(env().files.FullPath(renamed), renamed);
}

TEST_P(FilesContract, DeleteRemovesFilesOnly) {
  const std::string root = target().TemporaryFolder();
  const std::string file = JoinPath(root, "old.dll");
  ASSERT_TRUE(env().files.WriteFile(file, "x"));
  EXPECT_TRUE(env().files.DeleteFile(file));
  EXPECT_FALSE(env().files.FileExists(file));
  EXPECT_FALSE(env().files.DeleteFile(file)) << "already gone";
  // The folder is empty by now, so it is refused for being a folder and not for its contents.
  EXPECT_FALSE(env().files.DeleteFile(root)) << "a folder";
  EXPECT_TRUE(env().files.FolderExists(root));
}

TEST_P(FilesContract, ExclusiveOpenGivesTheSize) {
  const std::string root = target().TemporaryFolder();
  const std::string file = JoinPath(root, "base.fdb");
  ASSERT_TRUE(env().files.WriteFile(file, std::string(12345, 'd')));
  const platform::Handle handle = env().files.OpenExclusive(file);
  ASSERT_NE(handle, platform::kNoHandle);
  // FileSize gives an optional, so a size that could not be read does not pass for a number.
  EXPECT_EQ(env().files.FileSize(handle), std::optional<std::uint64_t>(12345));
  env().files.CloseFile(handle);
  // A failed open gives kNoHandle, so there is nothing to close after these two.
  EXPECT_EQ(env().files.OpenExclusive(JoinPath(root, "missing.fdb")), platform::kNoHandle);
  EXPECT_EQ(env().files.OpenExclusive(root), platform::kNoHandle) << "a folder";
}

TEST_P(FilesContract, ReadingFromTheDiskGivesWhatTheCacheGivesWhateverTheSize) {
  const std::string root = target().TemporaryFolder();
  // Around the sector and the chunk, which reads past the cache keep to.
  for (const std::size_t size :
       {0, 1, 511, 4095, 4096, 4097, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 3 * (1 << 20) + 4099}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // The bytes repeat every 251 positions, and i / 4096 shifts the pattern by one more in each
    // block: block 0 starts with 0 and block 1 with 190. A block that is lost, doubled or swapped
    // with its neighbour therefore changes the result.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) % 251);
    const std::string file = JoinPath(root, "копия " + std::to_string(size) + ".bin");
    ASSERT_TRUE(env().files.WriteFile(file, bytes));
    // Brings the written bytes to the disk before the second pass reads there.
    ASSERT_TRUE(env().files.FlushFile(file));
    for (const auto from : {platform::FileSystem::ReadFrom::Cache, platform::FileSystem::ReadFrom::Disk}) {
      std::string read;
      EXPECT_TRUE(env().files.ReadFileChunks(file, from, [&](std::string_view chunk) {
        // The chunk is a view, so its bytes are copied out while the callback runs.
        read.append(chunk);
        return true;
      }));
      // Compared inside EXPECT_TRUE so that a failure prints the byte count and not megabytes of
      // contents.
      EXPECT_TRUE(read == bytes) << read.size() << " bytes read";
    }
  }
}

TEST_P(FilesContract, TreesAndFilesAreWrittenThroughReadOnlyOnesToo) {
  const std::string root = target().TemporaryFolder();
  const std::string tree = JoinPath(root, "Old");
  const std::string deeper = JoinPath(JoinPath(tree, "Модуль 1"), "empty");
  ASSERT_TRUE(env().files.CreateFolderTree(deeper));
  const std::string readOnly = JoinPath(tree, "Velmora.exe");
  ASSERT_TRUE(env().files.WriteFile(readOnly, "program"));
  ASSERT_TRUE(
      env().files.WriteFile(JoinPath(JoinPath(tree, "Модуль 1"), "data.bin"), std::string(70000, 'd')));
  ASSERT_TRUE(env().files.SetAttributes(readOnly, kAttributeReadOnly));
  // On Windows flushing needs a handle open for writing, which a read-only file does not give, so
  // an implementation has to deal with the attribute to succeed here.
  EXPECT_TRUE(env().files.FlushFile(readOnly));
  EXPECT_TRUE(env().files.FlushFolderTree(tree));
  EXPECT_TRUE(env().files.FlushFolderTree(deeper)) << "an empty folder";
  EXPECT_FALSE(env().files.FlushFolderTree(JoinPath(root, "missing")));
  EXPECT_FALSE(env().files.FlushFile(JoinPath(root, "missing.txt")));
  // Leaves nothing read-only behind in the temporary folder.
  ASSERT_TRUE(env().files.SetAttributes(readOnly, 0));
}

TEST_P(FilesContract, FullPathResolvesAgainstTheCurrentFolder) {
  const std::string current = env().folders.CurrentFolder();
  ASSERT_FALSE(current.empty());
  // The name is not created first: resolving a path does not depend on the file being there. The
  // same goes for "a" below, which ".." cancels out.
  EXPECT_EQ(env().files.FullPath("Velmora"), JoinPath(current, "Velmora"));
  const std::string root = target().TemporaryFolder();
  EXPECT_EQ(env().files.FullPath(root), root);
  const std::string up = JoinPath(JoinPath(JoinPath(root, "a"), ".."), "b");
  EXPECT_EQ(env().files.FullPath(up), JoinPath(root, "b"));
}

TEST_P(FilesContract, VolumeOfATemporaryFolderIsALocalDriveWithPlausibleFreeSpace) {
  const std::string root = target().TemporaryFolder();
  const std::string volume = env().files.VolumeRoot(root);
  ASSERT_TRUE(EndsWithSeparator(volume)) << volume;
  // rfind with position 0 tests for a prefix. The separator is added because the folder may itself
  // be the volume's root: "/tmp" does not begin with "/tmp/", but "/tmp/" does.
  EXPECT_EQ(WithTrailingSeparator(env().files.FullPath(root)).rfind(volume, 0), 0u)
      << volume << " does not hold " << root;
  const auto type = env().files.GetDriveType(volume);
  EXPECT_NE(type, platform::kDriveUnknown);
  EXPECT_NE(type, platform::kDriveNoRootDir);

  platform::DiskSpace space;
  ASSERT_TRUE(env().files.GetDiskFreeSpace(root, space));
  EXPECT_GT(space.totalBytes, 0u);
  EXPECT_GT(space.totalFreeBytes, 0u);
  EXPECT_LE(space.totalFreeBytes, space.totalBytes);
  // The caller may get less than what is free, for instance under a quota or with blocks kept in
  // reserve, so the order is available <= free <= total.
  EXPECT_LE(space.availableToCaller, space.totalFreeBytes);
  EXPECT_FALSE(env().files.GetDiskFreeSpace(JoinPath(root, "missing"), space));
}

}  // namespace
}  // namespace updater::contract
