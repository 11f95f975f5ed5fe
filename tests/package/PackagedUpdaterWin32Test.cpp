// The Windows updater with the sample package inside as Windows resources
// (put in by the Windows package builder before these tests run): the
// package read back through the resource calls, the Windows self-extractor
// unpacking the client files into a New folder, and copies of the program
// with a damaged package refused by the integrity check.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/MessagePump.h"
#include "platform/Env.h"
#include "platform/win32/Win32Resources.h"
#include "sys/uQpxRout.h"
#include "tests/support/PackagedUpdaterChecks.h"
#include "tests/win32/WindowsTestSupport.h"
#include "tools/package/PackageFolder.h"
#include "update/PackageIntegrity.h"
#include "update/PackageResources.h"

namespace package {
namespace {

namespace fs = std::filesystem;
namespace checks = updater::testsupport;
using checks::ReadWholeFile;
using checks::SamplePackageFile;
using checks::SortedNames;
using updater::platform::DefaultEnv;
using updater::win32test::PathUtf8;
using updater::win32test::TemporaryFolder;

// The buffer has room for the longest path Windows allows, about 32767 characters. The returned
// length leaves out the closing zero, so the path is built from exactly that many characters.
fs::path ThisProgram() {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return fs::path(std::wstring(buffer.data(), length));
}

TEST(PackagedUpdaterWindows, TheScriptComesBackByteForByteThroughTheResourceCalls) {
  checks::ExpectTheScriptComesBackByteForByte(DefaultEnv());
}

TEST(PackagedUpdaterWindows, ThePackageIsStoredAsRussianResourcesUnderUpperCaseNames) {
  struct Case {
    const char* type;
    const char* name;
  };
  const Case cases[] = {{"TEXT", "SCRIPT"},    {"EXEFILE", "FILES"}, {"IMAGES", "LOGOTYPE"},
                        {"IMAGES", "SUCCESS"}, {"IMAGES", "ERRORS"}, {"PACKAGE", "MANIFEST"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null module means the running program, so this looks into the test executable itself, into
    // which the package was put.
    EXPECT_NE(FindResourceExA(nullptr, c.type, c.name, MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)), nullptr);
  }
}

TEST(PackagedUpdaterWindows, TheArchiveUnpacksExactlyTheClientFilesIntoNew) {
  TemporaryFolder temporary("velmora-unpack");
  checks::ExpectTheArchiveUnpacksExactlyTheClientFilesInto(DefaultEnv(), temporary.Path() / "New");
}

// Unpacks the stored self-extractor to a file, changes one bit within the help file it carries and
// runs it. It must end with code 2 and leave the folder holding nothing but itself.
TEST(PackagedUpdaterWindows, ADamagedSelfExtractorLeavesNoClientFileBehind) {
  TemporaryFolder temporary("velmora-unpack-damaged");
  const fs::path newFolder = temporary.Path() / "New";
  fs::create_directory(newFolder);
  const fs::path archive = newFolder / "files.exe";
  updater::SaveExeResource(DefaultEnv(), PathUtf8(archive), "");
  std::string bytes = ReadWholeFile(archive);
  const std::string help = SamplePackageFile(kClientHelpFile);
  // The first 256 bytes of the help file are enough to find where it lies in the archive; this
  // works because the archive holds them as they are.
  const auto at = bytes.find(help.substr(0, 256));
  ASSERT_NE(at, std::string::npos);
  // The exclusive or flips a single bit in the middle of the help file, so the byte is sure to
  // differ while the archive keeps its length.
  bytes[at + help.size() / 2] ^= 0x20;
  // The stream is a temporary that closes at the end of this statement. Windows would not start
  // the archive while it was still open for writing.
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  updater::NoMessagePump pump;
  EXPECT_EQ(updater::RunProgramAndWait(DefaultEnv(), pump, PathUtf8(archive), std::nullopt, 1), 2u);
  // The client program must be absent as well, although only the help file was damaged.
  EXPECT_EQ(SortedNames(newFolder), (std::vector<std::string>{"files.exe"}));
}

TEST(PackagedUpdaterWindows, TheWholePackagePassesItsIntegrityCheck) {
  EXPECT_NO_THROW(
      updater::CheckPackageIntegrity(DefaultEnv().resources, updater::UpdaterPackageResources()));
}

TEST(PackagedUpdaterWindows, ACopyWithADamagedPackageGetsTheIntegrityMessage) {
  // The running program serves as the sound original. The copy ends just before the first byte of
  // the script, so it keeps the code in front but loses the script and whatever follows it.
  const std::string program = ReadWholeFile(ThisProgram());
  // The resources lie inside the program, the script first.
  const auto copies = checks::DamagedCopies(
      program,
      {{"the program cut short inside its resources",
        program.substr(0, program.find(SamplePackageFile(kScriptFile).substr(0, 256))), "MANIFEST"}});
  TemporaryFolder temporary("velmora-damaged");
  // The copies are never started: each is opened by its path as a source of resources, and the
  // check runs against that.
  checks::ExpectEachDamagedCopyRefused(
      copies, temporary.Path() / "updater.exe", [](const std::string& copy) {
        return std::make_unique<updater::platform::win32::Win32Resources>(copy);
      });
}

// Runs the builder command on a text file in place of the updater. It must exit with 1 and leave
// the folder as it was, whether or not an output was there before.
TEST(PackageBuilderWindows, AProgramWithoutWindowsResourcesGivesNoOutputHalfWritten) {
  TemporaryFolder temporary("velmora-builder");
  const fs::path notAProgram = temporary.Path() / "updater.exe";
  std::ofstream(notAProgram, std::ios::binary) << "not a Windows program";
  struct Case {
    const char* what;
    bool outputThere;
  };
  // Both rounds share one folder, so the order matters: the round without an output comes first,
  // before the second one writes the older file.
  for (const Case c : {Case{"no output yet", false}, Case{"an older output", true}}) {
    SCOPED_TRACE(c.what);
    const fs::path output = temporary.Path() / "new-updater.exe";
    if (c.outputThere) std::ofstream(output, std::ios::binary) << "older";
    // The paths are made absolute so that they hold in any working folder, and quoted below so
    // that spaces in them do not split the arguments.
    const std::string builder = PathUtf8(fs::absolute(fs::path(VELMORA_PACKAGE)));
    EXPECT_EQ(updater::win32test::RunToEnd("\"" + builder + "\" \"" +
                                           PathUtf8(fs::absolute(VELMORA_SAMPLE_PACKAGE_DIR)) + "\" \"" +
                                           PathUtf8(notAProgram) + "\" \"" + PathUtf8(output) + "\""),
              1u);
    // The full listing is compared, so a temporary file left by the builder would fail the test as
    // well.
    std::vector<std::string> expected{"updater.exe"};
    if (c.outputThere) {
      expected.push_back("new-updater.exe");
      EXPECT_EQ(ReadWholeFile(output), "older");
    }
    // SortedNames gives sorted names, while "new-updater.exe" was added after "updater.exe" and
    // belongs before it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedNames(temporary.Path()), expected);
  }
}

}  // namespace
}  // namespace package
