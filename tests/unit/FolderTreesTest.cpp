// The folder-tree operations over the simulated machine's real files.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Path.h"
#include "platform/sim/SimMachine.h"
#include "tests/support/MessageOf.h"
#include "update/FolderTrees.h"

namespace updater {
namespace {

using platform::kAttributeHidden;
using platform::kAttributeReadOnly;
using platform::sim::SimMachine;
using testsupport::MessageOf;

// The expected endings of the error messages, shared by the tests below. The part in brackets is
// the system's own text, so the tests fail if either half changes.
constexpr const char* kHeldReason =
    "Причина: файл занят другой программой (The process cannot access the file because it is being used by "
    "another process)";
constexpr const char* kNoPathReason =
    "Причина: файл или папка не найдены (The system cannot find the path specified)";
constexpr const char* kInjectedReason = "Причина: ошибка системы (injected fault)";

class FolderTreesTest : public ::testing::Test {
 protected:
  platform::Env& env() { return machine_.env(); }
  platform::FileSystem& files() { return machine_.env().files; }
  std::string Path(const std::string& relative) { return machine_.PathIn(relative); }
  // Makes the parent folders first, cutting the path at its last separator. The ASSERT leaves just
  // this helper when it fails; the calling test goes on.
  void Write(const std::string& relative, const std::string& bytes) {
    const std::string path = Path(relative);
    files().CreateFolderTree(path.substr(0, path.find_last_of(kPathSeparator)));
    ASSERT_TRUE(files().WriteFile(path, bytes)) << path;
  }
  // Gives "(missing)" for any file that cannot be read, a held one included. Tests that must tell
  // the two apart ask FileExists.
  std::string Read(const std::string& relative) {
    std::string bytes;
    if (!files().ReadFile(Path(relative), bytes)) return "(missing)";
    return bytes;
  }

  SimMachine machine_;
};

TEST_F(FolderTreesTest, DeleteRemovesProtectedFilesAndNestedFolders) {
  Write("tree/a.txt", "a");
  Write("tree/sub/deeper/b.txt", "b");
  Write("tree/sub/c.txt", "c");
  ASSERT_TRUE(files().CreateFolderTree(Path("tree/empty")));
  ASSERT_TRUE(files().SetAttributes(Path("tree/a.txt"), kAttributeReadOnly | kAttributeHidden));
  ASSERT_TRUE(files().SetAttributes(Path("tree/sub/c.txt"), kAttributeReadOnly));

  // Passed with a trailing separator here and without one in the tests below; both forms must
  // work.
  DeleteFolderTree(env(), WithTrailingSeparator(Path("tree")));

  EXPECT_FALSE(files().FolderExists(Path("tree")));
}

TEST_F(FolderTreesTest, DeleteOfAMissingFolderDoesNothing) {
  EXPECT_NO_THROW(DeleteFolderTree(env(), Path("nowhere")));
}

// The three names show the order: 1 is gone, 2 is held and stops the work, 3 has not been touched.
// Nothing is rolled back, so a caller that gets the error is left with a partly deleted tree.
TEST_F(FolderTreesTest, DeleteStopsAtAHeldFileAndKeepsWhatItDeleted) {
  Write("tree/1.txt", "1");
  Write("tree/2.txt", "2");
  Write("tree/3.txt", "3");
  machine_.files().HoldOpen(Path("tree/2.txt"));

  EXPECT_EQ(MessageOf([&] { DeleteFolderTree(env(), Path("tree")); }),
            "Невозможно удалить файл " + Path("tree/2.txt") + "!\r" + kHeldReason);
  EXPECT_EQ(Read("tree/1.txt"), "(missing)");
  EXPECT_TRUE(files().FileExists(Path("tree/2.txt")));  // held: not readable either
  EXPECT_EQ(Read("tree/3.txt"), "3");
}

// Makes a single level and takes an existing folder as an error, unlike CreateFolderTree, which
// the tests use to build nested folders. The last line shows that a child of an existing parent is
// accepted.
TEST_F(FolderTreesTest, CreateFolderRefusesAnExistingFolderOrAMissingParent) {
  ASSERT_TRUE(files().CreateFolder(Path("exists")));
  EXPECT_EQ(MessageOf([&] { CreateFolder(env(), Path("exists")); }),
            "Невозможно создать папку " + Path("exists") +
                "!\rПричина: ошибка системы (Cannot create a file when that file already exists)");
  EXPECT_EQ(MessageOf([&] { CreateFolder(env(), Path("no parent/child")); }),
            "Невозможно создать папку " + Path("no parent/child") + "!\r" + kNoPathReason);
  EXPECT_NO_THROW(CreateFolder(env(), Path("exists/child")));
}

TEST_F(FolderTreesTest, CopyMergesIntoTheTargetAndRecreatesEmptyFolders) {
  Write("from/Velmora.exe", "new program");
  Write("from/sub/data.bin", std::string(1000, 'x'));
  ASSERT_TRUE(files().CreateFolderTree(Path("from/empty")));
  Write("to/only here.txt", "kept");
  Write("to/Velmora.exe", "old program");
  // The file to be overwritten is protected, so the copy has to get past both attributes.
  ASSERT_TRUE(files().SetAttributes(Path("to/Velmora.exe"), kAttributeReadOnly | kAttributeHidden));

  std::vector<std::uint64_t> progress;
  // The callback gets a running total, not the size of one file: the last value is 1000 + 11 =
  // 1011, the bytes of both files together. FolderTreeSize must give the same number, so the two
  // can serve as progress and maximum.
  CopyFolderTree(env(), Path("from"), Path("to"), [&](std::uint64_t bytes) { progress.push_back(bytes); });

  EXPECT_EQ(Read("to/Velmora.exe"), "new program");
  EXPECT_EQ(Read("to/sub/data.bin"), std::string(1000, 'x'));
  EXPECT_EQ(Read("to/only here.txt"), "kept");
  EXPECT_TRUE(files().FolderExists(Path("to/empty")));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1000u + std::string("new program").size());
  EXPECT_EQ(FolderTreeSize(env(), Path("from")), progress.back());
}

TEST_F(FolderTreesTest, CopyFailures) {
  Write("from/a.txt", "a");
  Write("from/b.txt", "b");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string source;
    std::string target;
    std::string message;
  };
  // The cases share the source but have their own targets, so what one leaves behind cannot affect
  // the next. The messages name folders with a trailing separator although the paths are passed
  // without one.
  const std::vector<Case> cases = {
      {"missing source", [] {}, Path("missing"), Path("to1"),
       "Папка " + WithTrailingSeparator(Path("missing")) + " не существует!"},
      {"target cannot be created", [&] { machine_.faults().FailEvery("CreateFolderTree"); }, Path("from"),
       Path("to2"),
       "Невозможно создать папку " + WithTrailingSeparator(Path("to2")) + "!\r" + kInjectedReason},
      // A file left out would make a short backup look whole.
      {"a file cannot be copied", [&] { machine_.faults().FailPath(Path("from/b.txt"), "CopyFile"); },
       Path("from"), Path("to3"),
       "Невозможно скопировать файл " + WithTrailingSeparator(Path("from")) + "b.txt в " +
           WithTrailingSeparator(Path("to3")) + "b.txt!\r" + kInjectedReason},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rules from the case before are dropped first; the CreateFolderTree fault would otherwise
    // hide the failure of the file copy.
    machine_.faults().ClearRules();
    c.arrange();
    EXPECT_EQ(MessageOf([&] { CopyFolderTree(env(), c.source, c.target); }), c.message);
  }
}

// The copy's message names why the system refused, one case per kind.
TEST_F(FolderTreesTest, CopyFailuresTellTheirReason) {
  Write("from/a.txt", "a");
  const std::string copyMessage = "Невозможно скопировать файл " + WithTrailingSeparator(Path("from")) +
                                  "a.txt в " + WithTrailingSeparator(Path("to")) + "a.txt!\r";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string reason;
  };
  // Each case prevents the same copy of a.txt in another way, so the first part of the message
  // stays the same and the reason alone changes. A target that is held and a source that is held
  // give the same reason; the text does not say which of the two it was.
  const std::vector<Case> cases = {
      {"disk full", [&] { machine_.faults().FailFrom({"CopyFile"}, 1); },
       "Причина: недостаточно места на диске (injected fault: no space left on the disk)"},
      {"target is a folder", [&] { files().CreateFolderTree(Path("to/a.txt")); },
       "Причина: отказано в доступе (Access is denied)"},
      {"target held",
       [&] {
         Write("to/a.txt", "old");
         machine_.files().HoldOpen(Path("to/a.txt"));
       },
       kHeldReason},
      {"source held", [&] { machine_.files().HoldOpen(Path("from/a.txt")); }, kHeldReason},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(MessageOf([&] { CopyFolderTree(env(), Path("from"), Path("to")); }), copyMessage + c.reason);
    // The cases share one target folder, so rules, holds and files are cleared after each. Left in
    // place, the folder named a.txt of the second case would keep the third from writing its file
    // there. Release is called for both paths whether or not they were held.
    machine_.faults().ClearRules();
    machine_.files().Release(Path("from/a.txt"));
    machine_.files().Release(Path("to/a.txt"));
    std::filesystem::remove_all(Path("to"));
  }
}

// A whole path becomes one file name, so both kinds of slash and the colon have to go, whatever
// the platform. Each turns into its hexadecimal code in braces: ":" is {3A}, "\" is {5C} and "/"
// is {2F}, so "C:\" begins as C{3A}{5C}. Decoding must give back the exact path, as it decides
// where the file is restored.
TEST_F(FolderTreesTest, StoredNamesEncodeEverySeparatorAndDecodeBack) {
  for (const std::string& path :
       {std::string("C:\\Windows\\example.dll"), std::string("/opt/QPX/lib/a:b.so")}) {
    const std::string stored = EncodeStoredName(path);
    EXPECT_EQ(stored.find_first_of("\\/:"), std::string::npos) << stored;
    EXPECT_EQ(DecodeStoredName(stored), path);
  }
  EXPECT_EQ(EncodeStoredName("C:\\Windows\\example.dll"), "C{3A}{5C}Windows{5C}example.dll");
  EXPECT_EQ(EncodeStoredName("/opt/x"), "{2F}opt{2F}x");
}

// The store is a flat folder whose file names say what to do: a plain encoded path means copy the
// file there, and a leading {dlt}_ means delete the file at that path.
TEST_F(FolderTreesTest, RestoreOtherFilesCopiesDeletesAndReportsFailures) {
  Write("X/a.txt", "to be deleted");
  Write("X/b.txt", "live");
  Write("X/c{dlt}_d.txt", "live");
  const std::string store = Path("store");
  // The marker is put before the path and the two are encoded together. The file's own content is
  // empty, since a deletion needs none.
  Write("store/" + EncodeStoredName("{dlt}_" + Path("X/a.txt")), "");
  Write("store/" + EncodeStoredName(Path("X/b.txt")), "stored b");
  // The marker counts only at the start of a name.
  Write("store/" + EncodeStoredName(Path("X/c{dlt}_d.txt")), "stored c");
  // The parent folder does not exist and is not made, so this entry fails. The others must still
  // be carried out, which is why failures come back as a list and not as an exception.
  Write("store/" + EncodeStoredName(Path("missing folder/e.txt")), "stored e");
  // Entries that are hidden or lie in a subfolder of the store are passed over without being
  // reported; the checks below find neither target restored and no failure for them.
  Write("store/" + EncodeStoredName(Path("X/hidden.txt")), "ignored");
  ASSERT_TRUE(
      files().SetAttributes(Path("store/" + EncodeStoredName(Path("X/hidden.txt"))), kAttributeHidden));
  Write("store/subfolder/" + EncodeStoredName(Path("X/sub.txt")), "ignored");

  const auto failures = RestoreOtherFiles(env(), store);

  EXPECT_EQ(Read("X/a.txt"), "(missing)");
  EXPECT_EQ(Read("X/b.txt"), "stored b");
  EXPECT_EQ(Read("X/c{dlt}_d.txt"), "stored c");
  EXPECT_EQ(Read("X/hidden.txt"), "(missing)");
  EXPECT_EQ(Read("X/sub.txt"), "(missing)");
  // The message gives the decoded target path, not the stored name.
  EXPECT_EQ(failures,
            std::vector<std::string>{"Не удалось восстановить файл: " + Path("missing folder/e.txt")});
  // A store that does not exist counts as nothing to restore, not as a failure.
  EXPECT_TRUE(RestoreOtherFiles(env(), Path("no store")).empty());
}

}  // namespace
}  // namespace updater
