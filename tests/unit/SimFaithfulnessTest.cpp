// What the simulated machine does as Windows does it, beyond the plain
// file operations: names that ignore letter case, our own handles that
// share nothing, a service that holds its files while it runs, and the
// faults of a full disk and a half-written copy, and the Windows folder
// given into a buffer as GetWindowsDirectory gives it.

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/SimMachine.h"

namespace updater::platform::sim {
namespace {

// Gives each test its own machine holding one file of six bytes, Program/Velmora.exe. The mixed
// case of that name is what the tests vary.
class SimFaithfulnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running on a half-built folder.
    ASSERT_TRUE(files().CreateFolder(machine_.PathIn("Program")));
    file_ = machine_.PathIn("Program/Velmora.exe");
    ASSERT_TRUE(files().WriteFile(file_, "client"));
  }
  // The file system as the program under test sees it. The controls of the simulation, such as
  // holding a file open, are reached through machine_.files() instead.
  FileSystem& files() { return machine_.env().files; }

  SimMachine machine_;
  std::string file_;
};

TEST_F(SimFaithfulnessTest, NamesIgnoreLetterCase) {
  const std::string other = machine_.PathIn("PROGRAM/velmora.EXE");
  std::string bytes;
  EXPECT_TRUE(files().FileExists(other));
  EXPECT_TRUE(files().FolderExists(machine_.PathIn("program")));
  ASSERT_TRUE(files().ReadFile(other, bytes));
  EXPECT_EQ(bytes, "client");

  // A write under another spelling replaces the file and keeps its name.
  ASSERT_TRUE(files().WriteFile(other, "new"));
  const auto entries = files().ListFolder(machine_.PathIn("Program"));
  ASSERT_TRUE(entries.has_value());
  // A second entry would mean that the other spelling had created a file beside the first.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "Velmora.exe");

  // Attributes set under one spelling are seen under another.
  ASSERT_TRUE(files().SetAttributes(other, kAttributeReadOnly));
  EXPECT_EQ(files().GetAttributes(file_), kAttributeReadOnly);
  EXPECT_FALSE(files().DeleteFile(file_));
  // Clears the read-only attribute, which would otherwise make the delete at the end fail as the
  // one above did.
  ASSERT_TRUE(files().SetAttributes(file_, 0));

  // A new folder that differs only in case from an existing one exists.
  EXPECT_FALSE(files().CreateFolder(machine_.PathIn("PROGRAM")));
  // The last argument, false, allows an existing target to be replaced, so the refusal is due to
  // source and target being the same file.
  EXPECT_FALSE(files().CopyFile(file_, other, false));  // onto itself

  EXPECT_TRUE(files().DeleteFile(other));
  EXPECT_FALSE(files().FileExists(file_));
}

// Folding only ASCII letters would fail here. The letter Ё is a case of its own, since Unicode
// places it outside the continuous run of the other Russian letters.
TEST_F(SimFaithfulnessTest, CyrillicNamesIgnoreLetterCase) {
  const std::string folder = machine_.PathIn("Обновление");
  ASSERT_TRUE(files().CreateFolder(folder));
  ASSERT_TRUE(files().WriteFile(folder + "/Ёлка.txt", "x"));
  EXPECT_TRUE(files().FileExists(machine_.PathIn("ОБНОВЛЕНИЕ/ёЛКА.TXT")));
}

TEST_F(SimFaithfulnessTest, RenameTargetsIgnoreLetterCase) {
  ASSERT_TRUE(files().WriteFile(machine_.PathIn("Program/help.chm"), "help"));
  // The target exists under another spelling.
  EXPECT_FALSE(
      files().MoveFile(machine_.PathIn("Program/help.chm"), machine_.PathIn("Program/VELMORA.EXE")));
  // Only the spelling changes.
  ASSERT_TRUE(files().MoveFile(machine_.PathIn("program"), machine_.PathIn("PROGRAM")));
  const auto entries = files().ListFolder(machine_.Root());
  ASSERT_TRUE(entries.has_value());
  // Still one folder in the root: the rename changed the spelling and made no second folder.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "PROGRAM");
  // Into itself under another spelling.
  EXPECT_FALSE(files().MoveFile(machine_.PathIn("PROGRAM"), machine_.PathIn("program/Sub")));
}

TEST_F(SimFaithfulnessTest, HeldFilesIgnoreLetterCase) {
  machine_.files().HoldOpen(machine_.PathIn("program/VELMORA.exe"));
  EXPECT_FALSE(files().DeleteFile(file_));
  // A held file also blocks moving the folder above it.
  EXPECT_FALSE(files().MoveFile(machine_.PathIn("Program"), machine_.PathIn("Program_")));
  // Released under a third spelling, so holding and releasing have to agree on the file and not on
  // the text of its path.
  machine_.files().Release(machine_.PathIn("PROGRAM/velmora.exe"));
  EXPECT_TRUE(files().DeleteFile(file_));
}

TEST_F(SimFaithfulnessTest, FaultRulesIgnoreLetterCase) {
  // The rule names a folder and applies to the files beneath it, here with the folder spelled
  // differently.
  machine_.faults().FailUnder(machine_.PathIn("PROGRAM"), "ReadFile");
  std::string bytes;
  EXPECT_FALSE(files().ReadFile(file_, bytes));
  // Shows that the read failed through the rule; a path that was simply not found would leave the
  // count at 0.
  EXPECT_EQ(machine_.faults().InjectedFailures(), 1);
}

TEST_F(SimFaithfulnessTest, OwnExclusiveHandleBlocksOwnDeleteAndMove) {
  ASSERT_TRUE(files().WriteFile(machine_.PathIn("Program/other.txt"), "o"));
  // Both ways of opening without sharing have to block alike. Each round puts everything back, so
  // the second starts from the same files.
  for (const bool lock : {false, true}) {
    SCOPED_TRACE(lock ? "LockFile" : "OpenExclusive");
    const Handle handle = lock ? files().LockFile(file_) : files().OpenExclusive(file_);
    ASSERT_NE(handle, kNoHandle);
    EXPECT_FALSE(files().DeleteFile(file_));
    EXPECT_FALSE(files().DeleteFile(machine_.PathIn("program/velmora.exe")));
    EXPECT_FALSE(files().MoveFile(file_, machine_.PathIn("Program/moved.exe")));
    EXPECT_FALSE(files().MoveFile(machine_.PathIn("Program"), machine_.PathIn("Program_")));
    // Beside it, everything else goes on.
    EXPECT_TRUE(files().MoveFile(machine_.PathIn("Program/other.txt"), machine_.PathIn("other.txt")));
    // Moved back because the next round moves the same file again.
    EXPECT_TRUE(files().MoveFile(machine_.PathIn("other.txt"), machine_.PathIn("Program/other.txt")));
    files().CloseFile(handle);
    // The same move was refused while the handle was open, so closing it is what lifts the block.
    EXPECT_TRUE(files().MoveFile(machine_.PathIn("Program"), machine_.PathIn("Program_")));
    EXPECT_TRUE(files().MoveFile(machine_.PathIn("Program_"), machine_.PathIn("Program")));
  }
  EXPECT_TRUE(files().DeleteFile(file_));
  EXPECT_EQ(machine_.files().OpenFileCount(), 0);
}

TEST_F(SimFaithfulnessTest, RunningServiceHoldsItsFilesAndAStoppedOneReleasesThem) {
  const std::string database = machine_.PathIn("DB_Data/Velmora.fdb");
  ASSERT_TRUE(files().CreateFolder(machine_.PathIn("DB_Data")));
  ASSERT_TRUE(files().WriteFile(database, "data"));
  machine_.services().DefineService("FirebirdServer", kServiceRunning);
  machine_.HoldWhileServiceRuns("FirebirdServer", database);

  struct Case {
    ServiceState state;
    bool held;
  };
  // Both pending states count as holding; only stopped releases. The stopped case has to come last
  // because it deletes the database the other cases need.
  for (const Case& c : {Case{kServiceRunning, true}, Case{kServiceStopPending, true},
                        Case{kServiceStartPending, true}, Case{kServiceStopped, false}}) {
    SCOPED_TRACE(c.state);
    machine_.services().ScriptReports("FirebirdServer", {{c.state, 0, 0}});
    ServiceStatus status;
    const Handle manager = machine_.services().OpenManager("");
    const Handle service = machine_.services().OpenService(manager, "FirebirdServer", kServiceQueryStatus);
    // The query runs before any file is tried, so that the scripted state has been reported by
    // then.
    ASSERT_TRUE(machine_.services().QueryStatus(service, status));
    machine_.services().CloseHandle(service);
    machine_.services().CloseHandle(manager);

    std::string bytes;
    // Even reading is refused while the service holds the file.
    EXPECT_EQ(files().ReadFile(database, bytes), !c.held);
    EXPECT_EQ(files().CopyFile(file_, machine_.PathIn("db_data/VELMORA.FDB"), false), !c.held);
    EXPECT_EQ(files().MoveFile(machine_.PathIn("DB_Data"), machine_.PathIn("DB_Data_")), !c.held);
    if (!c.held) {
      // The folder has just been moved away, so it has to return before the database's path is
      // valid again for the delete.
      ASSERT_TRUE(files().MoveFile(machine_.PathIn("DB_Data_"), machine_.PathIn("DB_Data")));
      EXPECT_TRUE(files().DeleteFile(database));
    } else {
      EXPECT_FALSE(files().DeleteFile(database));
    }
  }
}

TEST_F(SimFaithfulnessTest, ServiceHoldFollowsTheServiceThroughStopAndStart) {
  const std::string database = machine_.PathIn("Velmora.fdb");
  ASSERT_TRUE(files().WriteFile(database, "data"));
  auto& services = machine_.services();
  services.DefineService("FirebirdServer", kServiceRunning);
  machine_.HoldWhileServiceRuns("FirebirdServer", database);
  EXPECT_FALSE(files().DeleteFile(database));

  const Handle manager = services.OpenManager("");
  // One handle serves the stop, the start and the query, so it has to be opened with all three
  // rights.
  const Handle service = services.OpenService(manager, "FirebirdServer",
                                              kServiceStop | kServiceStart | kServiceQueryStatus);
  ServiceStatus status;
  ASSERT_TRUE(services.StopService(service, status));
  // The write succeeds straight after the stop, with no call in between to lift the hold.
  EXPECT_TRUE(files().WriteFile(database, "replaced"));
  ASSERT_TRUE(services.StartService(service));
  ASSERT_TRUE(services.QueryStatus(service, status));
  // Starting the service takes the hold again without a second call to HoldWhileServiceRuns.
  EXPECT_FALSE(files().WriteFile(database, "again"));
  services.CloseHandle(service);
  services.CloseHandle(manager);
}

TEST_F(SimFaithfulnessTest, ADiskThatStaysFullFailsEveryWriteFromTheNth) {
  // Writes and copies share one count: the write of a is 1, the copy to b is 2, and the write of c
  // is 3, the first to fail. Creating a folder is not among the named calls and still works.
  machine_.faults().FailFrom({"WriteFile", "CopyFile"}, 3);
  EXPECT_TRUE(files().WriteFile(machine_.PathIn("a"), "a"));
  EXPECT_TRUE(files().CopyFile(machine_.PathIn("a"), machine_.PathIn("b"), false));
  EXPECT_FALSE(files().WriteFile(machine_.PathIn("c"), "c"));
  EXPECT_FALSE(files().CopyFile(machine_.PathIn("a"), machine_.PathIn("d"), false));
  EXPECT_TRUE(files().CreateFolder(machine_.PathIn("e")));  // not a write of bytes
  EXPECT_FALSE(files().WriteFile(machine_.PathIn("f"), "f"));
  // The failures are c, d and f.
  EXPECT_EQ(machine_.faults().InjectedFailures(), 3);
}

TEST_F(SimFaithfulnessTest, AFailedCopyMayLeaveHalfTheFile) {
  const std::string target = machine_.PathIn("copy.exe");
  machine_.faults().SetPartialCopyOnFailure(true);
  // Only the first copy fails, so the same call can succeed further down.
  machine_.faults().FailNth("CopyFile", 1);
  EXPECT_FALSE(files().CopyFile(file_, target, false));
  std::string bytes;
  ASSERT_TRUE(files().ReadFile(target, bytes));
  // Half of the six bytes. A failed copy can thus leave a file that exists but is incomplete, so
  // its presence alone proves nothing.
  EXPECT_EQ(bytes, "cli");
  // The second copy replaces the half-written file in full.
  EXPECT_TRUE(files().CopyFile(file_, target, false));
  ASSERT_TRUE(files().ReadFile(target, bytes));
  EXPECT_EQ(bytes, "client");
}

TEST_F(SimFaithfulnessTest, WindowsFolderIsGivenAsTheWindowsCallGivesIt) {
  auto& folders = machine_.folders();
  folders.SetWindowsFolder("C:\\WINDOWS");
  std::string folder = "untouched";
  // The length copied; the buffer must hold the NUL as well.
  EXPECT_EQ(folders.GetWindowsDirectory(folder, 11), 10u);
  EXPECT_EQ(folder, "C:\\WINDOWS");
  // A buffer too small: the size needed, with the NUL, and nothing copied.
  folder = "untouched";
  // One short: the result, 11, is larger than the size passed in, which is how a caller tells this
  // case from success.
  EXPECT_EQ(folders.GetWindowsDirectory(folder, 10), 11u);
  EXPECT_EQ(folder, "untouched");
  folders.SetWindowsFolderFails(true);
  // The buffer is large enough here, so 0 stands for a failure of the call itself, and the text is
  // again left alone.
  EXPECT_EQ(folders.GetWindowsDirectory(folder, 256), 0u);
  EXPECT_EQ(folder, "untouched");
}

}  // namespace
}  // namespace updater::platform::sim
