// The simulated machine's own promises that the other tests rely on.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/FaultSweep.h"
#include "platform/sim/SimMachine.h"

namespace updater::platform::sim {
namespace {

// Drives the simulated machine from two sides: a test arranges state through the machine's own
// accessors, such as faults(), files() or clock(), and then watches the result through the
// interfaces of env(). Machines are built afresh for each test, so fault rules, holds and clock
// settings do not carry over. The fault sweep builds on the injector: it runs one scenario
// cleanly, then again with a single call failing in each run. Handles must be closed before a test
// checks the counts of open files, open keys or loaded libraries.
TEST(FaultInjector, FailsTheNthCallCountedFromNow) {
  SimMachine machine;
  auto& files = machine.env().files;
  const std::string file = machine.PathIn("a.txt");
  ASSERT_TRUE(files.WriteFile(file, "1"));
  // The count starts when the rule is set, so the write above is not part of it. Occurrence 2 is
  // the write of "3", while "2" and "4" go through.
  machine.faults().FailNth("WriteFile", 2);
  EXPECT_TRUE(files.WriteFile(file, "2"));
  EXPECT_FALSE(files.WriteFile(file, "3"));
  EXPECT_TRUE(files.WriteFile(file, "4"));
  // Unlike the rule, CallCount covers the machine's whole life and includes refused calls: one
  // write before the rule plus three after it make 4.
  EXPECT_EQ(machine.faults().CallCount("WriteFile"), 4);
  EXPECT_EQ(machine.faults().InjectedFailures(), 1);
}

TEST(FaultInjector, PathRulesMatchThePathOrWhatLiesInside) {
  SimMachine machine;
  auto& files = machine.env().files;
  // "Program Files" begins with the text "Program" but does not lie inside it. A rule that
  // compared plain prefixes would wrongly refuse the write into it below.
  for (const char* folder : {"Program", "Program Files", "Program/Sub"}) {
    ASSERT_TRUE(files.CreateFolderTree(machine.PathIn(folder)));
  }
  ASSERT_TRUE(files.WriteFile(machine.PathIn("other.txt"), ""));
  machine.faults().FailUnder(machine.PathIn("Program"));
  // Naming a call limits the rule to that call, so AppendFile on the same path still works at the
  // end.
  machine.faults().FailPath(machine.PathIn("other.txt"), "WriteFile");
  EXPECT_FALSE(files.WriteFile(machine.PathIn("Program/Sub/a.txt"), "x"));
  // A trailing separator does not hide the folder from its rule. The folder does exist, so the
  // false answer comes from the injected failure.
  EXPECT_FALSE(files.FolderExists(machine.PathIn("Program/")));
  EXPECT_TRUE(files.WriteFile(machine.PathIn("Program Files/a.txt"), "x"));
  // Both paths of a move count.
  EXPECT_FALSE(files.MoveFile(machine.PathIn("Program Files/a.txt"), machine.PathIn("Program/b.txt")));
  EXPECT_FALSE(files.WriteFile(machine.PathIn("other.txt"), "x"));
  EXPECT_TRUE(files.AppendFile(machine.PathIn("other.txt"), "x"));
}

// An injected failure tells its reason through LastError; a call the
// injector let through tells the simulated machine's own.
TEST(FaultInjector, InjectedFailuresCarryTheirKind) {
  SimMachine machine;
  auto& files = machine.env().files;
  const std::string file = machine.PathIn("a.txt");
  machine.faults().FailNth("WriteFile", 1, ErrorKind::AccessDenied);
  EXPECT_FALSE(files.WriteFile(file, "1"));
  EXPECT_EQ(files.LastError().kind, ErrorKind::AccessDenied);
  std::string bytes;
  // No rule covers this read, so LastError must replace the AccessDenied left by the injected
  // failure with the machine's own reason.
  EXPECT_FALSE(files.ReadFile(machine.PathIn("missing.txt"), bytes));
  EXPECT_EQ(files.LastError().kind, ErrorKind::NotFound);
  EXPECT_EQ(files.LastError().text, "The system cannot find the file specified");
  // A disk that stays full says so at every write.
  machine.faults().FailFrom({"WriteFile", "CopyFile"}, 1);
  // FailFrom is given no kind and reports NoSpace. Starting at 1, it already refuses the next call
  // of either name.
  EXPECT_FALSE(files.WriteFile(file, "2"));
  EXPECT_EQ(files.LastError().kind, ErrorKind::NoSpace);
  EXPECT_FALSE(files.CopyFile(file, machine.PathIn("b.txt"), false));
  EXPECT_EQ(files.LastError().kind, ErrorKind::NoSpace);
}

TEST(FaultSweep, FailsEveryCallOfTheCleanRunOnce) {
  // The write made here belongs to the setup and is not swept. If it counted, the sweep would find
  // three WriteFile calls instead of two.
  const auto makeMachine = [] {
    auto machine = std::make_unique<SimMachine>();
    machine->env().files.WriteFile(machine->PathIn("setup.txt"), "ready");
    return machine;
  };
  std::vector<std::string> outcomes;
  // The sweep hands over the fault active in this run. The clean run comes first with an empty
  // kind and occurrence 0, which is why its outcome reads "0 ok".
  const auto scenario = [&](SimMachine& machine, const InjectedFault& fault) {
    auto& files = machine.env().files;
    std::string text;
    // The chain stops at the first refusal: when WriteFile1 fails, b.txt is not attempted.
    const bool ok = files.ReadFile(machine.PathIn("setup.txt"), text) &&
                    files.WriteFile(machine.PathIn("a.txt"), text) &&
                    files.WriteFile(machine.PathIn("b.txt"), text);
    outcomes.push_back(fault.kind + std::to_string(fault.occurrence) + (ok ? " ok" : " failed"));
    // A faulty run must see exactly one refusal. Zero would mean that the chosen call was never
    // reached, and the run would prove nothing.
    EXPECT_EQ(machine.faults().InjectedFailures(), fault.occurrence == 0 ? 0 : 1);
  };

  const auto injected = RunFailingEachCall(makeMachine, scenario);

  // The result lists only the injected faults, three here, while outcomes also holds the clean run
  // and so has four entries.
  EXPECT_EQ(injected.size(), 3u);
  EXPECT_EQ(outcomes, std::vector<std::string>(
                          {"0 ok", "ReadFile1 failed", "WriteFile1 failed", "WriteFile2 failed"}));
  outcomes.clear();
  // The third argument restricts the sweep to the calls it names, which leaves the single ReadFile
  // of the scenario.
  EXPECT_EQ(RunFailingEachCall(makeMachine, scenario, {"ReadFile"}).size(), 1u);
}

// The Windows view of real files.
class SimFilesTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running. The text "client" is six bytes
  // long, which the exclusive open test relies on for its file size.
  void SetUp() override {
    ASSERT_TRUE(files().CreateFolder(machine_.PathIn("Program")));
    file_ = machine_.PathIn("Program/client.exe");
    ASSERT_TRUE(files().WriteFile(file_, "client"));
  }
  // The interface under test. machine_.files() is the simulation behind it, which adds what only a
  // test may do, such as HoldOpen, Release and AddVolume.
  FileSystem& files() { return machine_.env().files; }

  SimMachine machine_;
  std::string file_;
};

TEST_F(SimFilesTest, ProtectedFilesRefuseWhatWindowsRefuses) {
  struct Case {
    std::uint32_t attributes;
    bool write, append, remove, copyOnto;
  };
  const std::string other = machine_.PathIn("other.exe");
  ASSERT_TRUE(files().WriteFile(other, "other"));
  // Windows refuses to overwrite a hidden file by creating it anew, yet lets it be appended to or
  // deleted. A read-only file refuses all four.
  for (const Case& c :
       {Case{0, true, true, true, true}, Case{kAttributeReadOnly, false, false, false, false},
        Case{kAttributeHidden, false, true, true, false}}) {
    SCOPED_TRACE(c.attributes);
    ASSERT_TRUE(files().SetAttributes(file_, c.attributes));
    EXPECT_EQ(files().WriteFile(file_, "w"), c.write);
    EXPECT_EQ(files().AppendFile(file_, "a"), c.append);
    EXPECT_EQ(files().CopyFile(other, file_, false), c.copyOnto);
    // Deleting comes last because the other three calls need the file in place.
    EXPECT_EQ(files().DeleteFile(file_), c.remove);
    // The plain and hidden rows delete the file, so it is put back for the next row. After the
    // read-only row it is still there, and SetAttributes then replaces the old attribute.
    if (!files().FileExists(file_)) {
      ASSERT_TRUE(files().WriteFile(file_, "client"));
    }
  }
}

TEST_F(SimFilesTest, HeldFilesAndFoldersRefuseEveryChange) {
  const auto holder = machine_.PathIn("Program");
  machine_.files().HoldOpen(file_);
  std::string bytes;
  EXPECT_EQ(files().OpenExclusive(file_), kNoHandle);
  EXPECT_FALSE(files().ReadFile(file_, bytes));
  EXPECT_FALSE(files().DeleteFile(file_));
  EXPECT_FALSE(files().MoveFile(file_, machine_.PathIn("moved.exe")));
  // The hold is on the file alone, yet it also keeps the folder around it from being renamed.
  EXPECT_FALSE(files().MoveFile(holder, machine_.PathIn("Program.old")));
  EXPECT_TRUE(files().FileExists(file_));
  // Without this release the held file would go on blocking the folder's move, and the folder's
  // own hold below would show nothing.
  machine_.files().Release(file_);

  machine_.files().HoldOpen(machine_.PathIn("Program"));  // a working folder
  EXPECT_FALSE(files().MoveFile(holder, machine_.PathIn("Program.old")));
  machine_.files().Release(holder);
  EXPECT_TRUE(files().MoveFile(holder, machine_.PathIn("Program.old")));
  EXPECT_TRUE(files().FileExists(machine_.PathIn("Program.old/client.exe")));
}

TEST_F(SimFilesTest, AttributesAndHoldsTravelWithAMove) {
  ASSERT_TRUE(files().SetAttributes(file_, kAttributeHidden));
  // Only the folder is moved, so the attributes of the file inside must follow to its new path.
  // file_ still names the old path and must find nothing there.
  ASSERT_TRUE(files().MoveFile(machine_.PathIn("Program"), machine_.PathIn("Old")));
  EXPECT_EQ(files().GetAttributes(machine_.PathIn("Old/client.exe")), kAttributeHidden);
  EXPECT_EQ(files().GetAttributes(file_), kInvalidAttributes);
  EXPECT_EQ(files().GetAttributes(machine_.PathIn("Old")), kAttributeDirectory);
}

TEST_F(SimFilesTest, ExclusiveOpenIsExclusiveForUsToo) {
  const Handle first = files().OpenExclusive(file_);
  ASSERT_NE(first, kNoHandle);
  // The refusal depends on the open handle, not on who asks: the same caller is turned away until
  // the first handle is closed.
  EXPECT_EQ(files().OpenExclusive(file_), kNoHandle);
  EXPECT_EQ(files().FileSize(first), 6u);
  files().CloseFile(first);
  const Handle second = files().OpenExclusive(file_);
  EXPECT_NE(second, kNoHandle);
  files().CloseFile(second);
  // Two successful opens were closed and one was refused, so a count above zero would mean that
  // the refused open left something behind.
  EXPECT_EQ(machine_.files().OpenFileCount(), 0);
}

TEST_F(SimFilesTest, VolumesGiveDriveTypesAndRoots) {
  const std::string stick = machine_.PathIn("media/stick");
  ASSERT_TRUE(files().CreateFolderTree(stick));
  // Three different numbers, so that a mix-up of the fields would show when totalFreeBytes is
  // compared with 3.
  machine_.files().AddVolume(stick, kDriveRemovable, {1, 2, 3});
  const std::string separator(1, std::filesystem::path::preferred_separator);
  const std::string systemRoot = std::filesystem::path(machine_.Root()).root_path().string();
  // The path below the volume does not exist and need not: the root is worked out from the path's
  // text and comes back with a separator at its end.
  EXPECT_EQ(files().VolumeRoot(machine_.PathIn("media/stick/a/b.txt")), stick + separator);
  EXPECT_EQ(files().GetDriveType(stick + separator), kDriveRemovable);
  EXPECT_EQ(files().VolumeRoot(file_), systemRoot);
  EXPECT_EQ(files().GetDriveType(systemRoot), kDriveFixed);
  // A drive type is given for roots only; an ordinary folder, though it exists, answers
  // kDriveNoRootDir.
  EXPECT_EQ(files().GetDriveType(machine_.PathIn("Program")), kDriveNoRootDir);
  DiskSpace space;
  ASSERT_TRUE(files().GetDiskFreeSpace(stick, space));
  EXPECT_EQ(space.totalFreeBytes, 3u);
  EXPECT_FALSE(files().GetDiskFreeSpace(machine_.PathIn("missing"), space));
}

TEST_F(SimFilesTest, ListingShowsFoldersLinksAndAttributesSorted) {
  ASSERT_TRUE(files().CreateFolder(machine_.PathIn("Program/bin")));
  ASSERT_TRUE(files().SetAttributes(file_, kAttributeReadOnly));
#ifdef _WIN32
  const std::size_t expectedCount = 2;  // links need rights that tests lack there
#else
  const std::size_t expectedCount = 3;
  // The link points to the machine's root, which holds the link itself. Code that entered it as a
  // folder would go round in circles, so the listing must report a link and not a folder.
  std::filesystem::create_directory_symlink(machine_.Root(), machine_.PathIn("Program/Link"));
#endif
  const auto entries = files().ListFolder(machine_.PathIn("Program"));
  ASSERT_TRUE(entries.has_value());
  // The size is asserted before entries are indexed. The order ignores case: by bytes, "Link"
  // would come before "bin" and "client.exe".
  ASSERT_EQ(entries->size(), expectedCount);
  EXPECT_EQ((*entries)[0].name, "bin");
  EXPECT_TRUE((*entries)[0].isFolder);
  EXPECT_EQ((*entries)[1].name, "client.exe");
  EXPECT_EQ((*entries)[1].attributes, kAttributeReadOnly);
  if (expectedCount == 3) {
    EXPECT_EQ((*entries)[2].name, "Link");
    EXPECT_TRUE((*entries)[2].isLink);
    EXPECT_FALSE((*entries)[2].isFolder);
  }
}

TEST(SimClock, SleepsMoveTimeOnAcrossTheCalendar) {
  SimMachine machine;
  auto& clock = machine.env().clock;
  EXPECT_EQ(clock.FormatShortDate(clock.Now()), "05.03.2024");
  EXPECT_EQ(clock.FormatLongTime(clock.Now()), "9:07:03");
  machine.clock().SetNow({2024, 12, 31, 23, 59, 59, 999});
  const std::uint64_t before = clock.MonotonicMs();
  // A sleep of 0 still moves the clock by one millisecond, which here carries 23:59:59.999 on 31
  // December over into the new year.
  clock.Sleep(0);
  EXPECT_EQ(clock.MonotonicMs(), before + 1);
  const LocalTime now = clock.Now();
  EXPECT_EQ(clock.FormatShortDate(now) + " " + clock.FormatLongTime(now), "01.01.2025 0:00:00");
  // 29 days after 1 January is 30 January. The product, 2505600000 ms, exceeds a signed 32-bit
  // integer but fits an unsigned one, hence the u suffix.
  clock.Sleep(29 * 24 * 3600 * 1000u + 1000);  // into February of a common year
  EXPECT_EQ(clock.FormatShortDate(clock.Now()), "30.01.2025");
  // Sleeps keeps the durations as asked for, so the first entry is 0 although the clock moved by 1
  // ms.
  EXPECT_EQ(machine.clock().Sleeps(), std::vector<std::uint32_t>({0, 29 * 24 * 3600 * 1000u + 1000}));
}

TEST(SimClock, WindowsPictures) {
  const LocalTime time{2024, 3, 5, 14, 7, 3, 0};
  struct Case {
    const char* picture;
    const char* text;
  };
  // At 14 hours H gives 14 and h gives 14 - 12 = 2. Doubled letters pad with a zero, and text in
  // single quotes is copied as it stands.
  for (const Case& c :
       {Case{"dd.MM.yyyy", "05.03.2024"}, Case{"d.M.yy", "5.3.24"}, Case{"H:mm:ss", "14:07:03"},
        Case{"HH:mm:ss", "14:07:03"}, Case{"h:mm:ss tt", "2:07:03 PM"}, Case{"yyyy'г.'", "2024г."}}) {
    EXPECT_EQ(FormatWindowsPicture(c.picture, time), c.text) << c.picture;
  }
}

TEST(SimRegistry, KeysAndValuesIgnoreCase) {
  SimMachine machine;
  machine.registry().SetText("SOFTWARE\\Firebird Project\\Firebird Server\\Instances", "DefaultInstance",
                             "C:\\Program Files\\Firebird\\");
  machine.registry().RefuseReading("SYSTEM\\Locked");
  auto& registry = machine.env().registry;
  // Only the deepest key was set, so its parents must exist by implication. A leading backslash
  // makes no difference to the path.
  EXPECT_TRUE(registry.KeyExists("\\software\\firebird project"));
  const Handle key = registry.OpenKeyReadOnly("\\Software\\Firebird Project\\Firebird Server\\Instances");
  ASSERT_NE(key, kNoHandle);
  std::string text;
  EXPECT_TRUE(registry.ReadText(key, "defaultinstance", text));
  EXPECT_EQ(text, "C:\\Program Files\\Firebird\\");
  EXPECT_FALSE(registry.ReadText(key, "Missing", text));
  registry.CloseKey(key);
  // A locked key still exists but cannot be opened, so callers can tell it from a missing one.
  EXPECT_TRUE(registry.KeyExists("SYSTEM\\Locked"));
  EXPECT_EQ(registry.OpenKeyReadOnly("SYSTEM\\Locked"), kNoHandle);
  EXPECT_EQ(machine.registry().OpenKeyCount(), 0);
}

TEST(SimLibrariesAndResources, RegisteredFakesOnly) {
  SimMachine machine;
  // Only the address of this variable matters: it serves as a recognisable symbol and is never
  // called.
  int entry = 0;
  machine.libraries().Register("fbclient.dll", {{"isc_attach_database", &entry}});
  machine.resources().Add("TEXT", "SCRIPT", "select 1;");
  auto& libraries = machine.env().libraries;
  const Handle library = libraries.Load("FBCLIENT.DLL");
  ASSERT_NE(library, kNoHandle);
  EXPECT_EQ(libraries.Symbol(library, "isc_attach_database"), &entry);
  EXPECT_EQ(libraries.Symbol(library, "isc_detach_database"), nullptr);
  // The unload must come before the LoadedCount check below, which also shows that the failed load
  // of IBEScript.dll is not counted.
  libraries.Unload(library);
  EXPECT_EQ(libraries.Load("IBEScript.dll"), kNoHandle);
  EXPECT_NE(libraries.LastError().find("IBEScript.dll"), std::string::npos);
  EXPECT_EQ(machine.libraries().LoadedCount(), 0);
  EXPECT_EQ(machine.env().resources.Find("text", "script"), "select 1;");
  EXPECT_EQ(machine.env().resources.Find("EXEFILE", "FILES"), std::nullopt);
}

}  // namespace
}  // namespace updater::platform::sim
