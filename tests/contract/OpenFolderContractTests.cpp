// Names reached through open folders, as tree walks reach them: the same
// meanings as the path-based calls, and nothing reached outside the folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Path.h"
#include "tests/contract/ContractTarget.h"

namespace updater::contract {
namespace {

using platform::kAttributeReadOnly;
using platform::kNoHandle;

class OpenFolder {
 public:
  OpenFolder(platform::FileSystem& files, platform::Handle handle) : files_(files), handle_(handle) {}
  ~OpenFolder() {
    if (handle_ != kNoHandle) files_.CloseFolder(handle_);
  }
  platform::Handle get() const { return handle_; }

 private:
  platform::FileSystem& files_;
  platform::Handle handle_;
};

constexpr std::uint64_t kStep = platform::FileSystem::kCopyProgressStep;

// A file of the size in the folder, its bytes in no simple order.
std::string WriteMixedFile(platform::FileSystem& files, const std::string& path, std::uint64_t size) {
  std::string bytes(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  EXPECT_TRUE(files.WriteFile(path, bytes));
  return bytes;
}

// What CopyFileIn told of its bytes; nullopt when it failed.
std::optional<std::vector<std::uint64_t>> CopyTelling(platform::FileSystem& files, platform::Handle folder,
                                                      const std::string& from, const std::string& to) {
  std::vector<std::uint64_t> told;
  if (!files.CopyFileIn(folder, from, folder, to, [&](std::uint64_t copied) { told.push_back(copied); })) {
    return std::nullopt;
  }
  return told;
}

// A copy tells its bytes growing, never more often than a step, the last
// count all of them; a fresh target and a replaced one alike.
TEST_P(FilesContract, CopyInTellsItsBytesUpToAll) {
  auto& files = env().files;
  const std::string root = target().TemporaryFolder();
  const OpenFolder top(files, files.OpenFolder(root));
  ASSERT_NE(top.get(), kNoHandle);
  for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{70000}, 2 * kStep + 12345}) {
    const std::string source = "source-" + std::to_string(size);
    const std::string copy = "copy-" + std::to_string(size);
    const std::string bytes = WriteMixedFile(files, JoinPath(root, source), size);
    for (const char* route : {"fresh", "replacing"}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + route);
      const auto told = CopyTelling(files, top.get(), source, copy);
      ASSERT_TRUE(told.has_value());
      ASSERT_FALSE(told->empty());
      EXPECT_EQ(told->back(), size);
      for (std::size_t i = 0; i + 1 < told->size(); ++i) {
        EXPECT_GE((*told)[i], (i == 0 ? 0 : (*told)[i - 1]) + kStep) << "count " << i;
      }
      std::string copied;
      ASSERT_TRUE(files.ReadFile(JoinPath(root, copy), copied));
      EXPECT_TRUE(copied == bytes) << "the copy differs";
    }
  }
}

// A file of a few steps is told while it is copied, not only at its end.
TEST_P(FilesContract, CopyInTellsALargeFileBeforeItsEnd) {
  auto& files = env().files;
  const std::string root = target().TemporaryFolder();
  const OpenFolder top(files, files.OpenFolder(root));
  ASSERT_NE(top.get(), kNoHandle);
  WriteMixedFile(files, JoinPath(root, "large"), 3 * kStep);
  const auto told = CopyTelling(files, top.get(), "large", "copy");
  ASSERT_TRUE(told.has_value());
  ASSERT_GE(told->size(), 2u);
  EXPECT_LT(told->front(), 3 * kStep);
  EXPECT_EQ(told->back(), 3 * kStep);
}

// At the working folder, in place of an open one, each call takes a path
// (the path-based calls are these) and keeps the meaning it has for a name
// in an open folder: a read-only file is deleted too.
TEST_P(FilesContract, AtTheWorkingFolderNamesArePaths) {
  using platform::kWorkingFolder;
  auto& files = env().files;
  const std::string root = target().TemporaryFolder();
  const std::string folder = JoinPath(root, "Архив");
  ASSERT_TRUE(files.CreateFolderIn(kWorkingFolder, folder));
  EXPECT_TRUE(files.FolderExists(folder));
  EXPECT_FALSE(files.CreateFolderIn(kWorkingFolder, folder)) << "the name exists";
  {
    const OpenFolder opened(files, files.OpenFolderIn(kWorkingFolder, folder));
    EXPECT_NE(opened.get(), kNoHandle);
  }
  const std::string file = JoinPath(folder, "Velmora.exe");
  const std::string copy = JoinPath(folder, "Velmora.old");
  ASSERT_TRUE(files.WriteFile(file, "new"));
  ASSERT_TRUE(files.CopyFileIn(kWorkingFolder, file, kWorkingFolder, copy));
  std::string copied;
  ASSERT_TRUE(files.ReadFile(copy, copied));
  EXPECT_EQ(copied, "new");
  ASSERT_TRUE(files.SetAttributes(copy, kAttributeReadOnly));
  EXPECT_TRUE(files.DeleteFileIn(kWorkingFolder, copy)) << "read-only";
  EXPECT_FALSE(files.RemoveFolderIn(kWorkingFolder, folder)) << "not empty";
  EXPECT_TRUE(files.DeleteFileIn(kWorkingFolder, file));
  EXPECT_TRUE(files.RemoveFolderIn(kWorkingFolder, folder));
  EXPECT_FALSE(files.FolderExists(folder));
  EXPECT_EQ(files.OpenFolderIn(kWorkingFolder, folder), kNoHandle) << "missing";
}

TEST_P(FilesContract, OpenFoldersReachOnlyTheNamesInside) {
  auto& files = env().files;
  const std::string root = target().TemporaryFolder();
  const std::string folder = JoinPath(root, "Новая папка");
  ASSERT_TRUE(files.CreateFolder(folder));
  ASSERT_TRUE(files.WriteFile(JoinPath(root, "beside.txt"), "beside"));
  ASSERT_TRUE(files.WriteFile(JoinPath(folder, "Velmora.exe"), "old"));

  EXPECT_EQ(files.OpenFolder(JoinPath(root, "missing")), kNoHandle);
  EXPECT_EQ(files.OpenFolder(JoinPath(root, "beside.txt")), kNoHandle) << "a file";
  const OpenFolder top(files, files.OpenFolder(root));
  ASSERT_NE(top.get(), kNoHandle);
  const OpenFolder inner(files, files.OpenFolderIn(top.get(), "Новая папка"));
  ASSERT_NE(inner.get(), kNoHandle);
  EXPECT_EQ(files.OpenFolderIn(top.get(), "beside.txt"), kNoHandle) << "a file";

  // Only plain names: nothing above the folder is reached.
  for (const char* name : {"..", ".", "", "../beside.txt", "Новая папка/Velmora.exe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files.OpenFolderIn(inner.get(), name), kNoHandle);
    EXPECT_FALSE(files.DeleteFileIn(top.get(), name));
    EXPECT_FALSE(files.CopyFileIn(top.get(), "beside.txt", inner.get(), name));
  }
  EXPECT_TRUE(files.FileExists(JoinPath(root, "beside.txt")));
  EXPECT_TRUE(files.FileExists(JoinPath(folder, "Velmora.exe")));

  const auto listed = files.ListOpenFolder(inner.get());
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "Velmora.exe");
  EXPECT_EQ((*listed)[0].size, 3u);

  // A copy replaces a read-only target; the copy takes the source's bytes.
  ASSERT_TRUE(files.SetAttributes(JoinPath(folder, "Velmora.exe"), kAttributeReadOnly));
  ASSERT_TRUE(files.CopyFileIn(top.get(), "beside.txt", inner.get(), "Velmora.exe"));
  std::string bytes;
  ASSERT_TRUE(files.ReadFile(JoinPath(folder, "Velmora.exe"), bytes));
  EXPECT_EQ(bytes, "beside");
  EXPECT_FALSE(files.CopyFileIn(top.get(), "missing", inner.get(), "x"));

  EXPECT_TRUE(files.CreateFolderIn(inner.get(), "Архив"));
  EXPECT_FALSE(files.CreateFolderIn(inner.get(), "Архив")) << "an existing name";
  EXPECT_TRUE(files.FolderExists(JoinPath(folder, "Архив")));
  {
    const OpenFolder made(files, files.OpenFolderIn(inner.get(), "Архив"));
    ASSERT_NE(made.get(), kNoHandle);
    EXPECT_TRUE(files.CopyFolderOwnership(inner.get(), made.get()));
    // Left to the owner of a file inside (here this process), and refused
    // for a file that is not there.
    EXPECT_TRUE(files.ShareFolderWithOwnerOf(made.get(), JoinPath(folder, "Velmora.exe")));
    EXPECT_FALSE(files.ShareFolderWithOwnerOf(made.get(), JoinPath(folder, "missing.fdb")));
  }

  // A read-only file goes too; a folder is no file, and goes only empty.
  ASSERT_TRUE(files.SetAttributes(JoinPath(folder, "Velmora.exe"), kAttributeReadOnly));
  EXPECT_FALSE(files.DeleteFileIn(inner.get(), "Архив"));
  EXPECT_TRUE(files.DeleteFileIn(inner.get(), "Velmora.exe"));
  EXPECT_FALSE(files.FileExists(JoinPath(folder, "Velmora.exe")));
  EXPECT_FALSE(files.DeleteFileIn(inner.get(), "Velmora.exe")) << "already gone";
  EXPECT_FALSE(files.RemoveFolderIn(top.get(), "Новая папка")) << "not empty";
  EXPECT_TRUE(files.RemoveFolderIn(inner.get(), "Архив"));
  EXPECT_FALSE(files.FolderExists(JoinPath(folder, "Архив")));
}

TEST_P(SharingContract, AFileHeldByAnotherProcessIsNotDeletedThroughItsFolder) {
  auto& files = env().files;
  const std::string root = target().TemporaryFolder();
  const std::string file = JoinPath(root, "Velmora.fdb");
  ASSERT_TRUE(files.WriteFile(file, "database"));
  const auto held = target().HoldFileOpen(file);
  const OpenFolder folder(files, files.OpenFolder(root));
  ASSERT_NE(folder.get(), kNoHandle);
  EXPECT_FALSE(files.DeleteFileIn(folder.get(), "Velmora.fdb"));
  EXPECT_EQ(files.LastError().kind, platform::ErrorKind::HeldByOtherProgram);
  EXPECT_TRUE(files.FileExists(file));
  held->Release();
  EXPECT_TRUE(files.DeleteFileIn(folder.get(), "Velmora.fdb"));
}

// A tree's delete asks about each name under one holders snapshot: only the
// held file itself is refused. A file of the same name in another folder
// goes, and a folder of that name is no file to delete.
TEST_P(SharingContract, ThroughItsFolderOnlyTheHeldFileIsRefused) {
  auto& files = env().files;
  const std::string root = target().TemporaryFolder();
  const auto in = [&](const char* folder) { return JoinPath(JoinPath(root, folder), "Velmora.fdb"); };
  for (const char* folder : {"Held", "Other", "Third"})
    ASSERT_TRUE(files.CreateFolder(JoinPath(root, folder)));
  ASSERT_TRUE(files.WriteFile(in("Held"), "pages"));
  ASSERT_TRUE(files.WriteFile(in("Other"), "copy"));
  ASSERT_TRUE(files.CreateFolder(in("Third")));
  const auto held = target().HoldFileOpen(in("Held"));
  const auto snapshot = files.SnapshotHolders();
  const struct {
    const char* folder;
    bool deleted;
  } cases[] = {{"Held", false}, {"Other", true}, {"Third", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const OpenFolder folder(files, files.OpenFolder(JoinPath(root, c.folder)));
    ASSERT_NE(folder.get(), kNoHandle);
    EXPECT_EQ(files.DeleteFileIn(folder.get(), "Velmora.fdb"), c.deleted);
  }
  EXPECT_TRUE(files.FileExists(in("Held")));
  EXPECT_FALSE(files.FileExists(in("Other")));
  EXPECT_TRUE(files.FolderExists(in("Third")));
}

}  // namespace
}  // namespace updater::contract
