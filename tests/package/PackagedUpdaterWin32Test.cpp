// The Windows updater with the sample package inside as Windows resources
// (put in by the Windows package builder before these tests run): the
// package read back through the resource calls, the Windows self-extractor
// unpacking the client files into a New folder, and copies of the program
// with a damaged package refused by the integrity check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/MessagePump.h"
#include "platform/Env.h"
#include "platform/win32/Win32Resources.h"
#include "sys/uQpxRout.h"
#include "tests/support/MessageOf.h"
#include "tests/win32/WindowsTestSupport.h"
#include "tools/package/PackageFolder.h"
#include "update/PackageIntegrity.h"
#include "update/PackageResources.h"

namespace package {
namespace {

namespace fs = std::filesystem;
using updater::platform::DefaultEnv;
using updater::testsupport::MessageOf;
using updater::win32test::PathUtf8;
using updater::win32test::TemporaryFolder;

std::string ReadWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string SampleFile(const char* name) {
  return ReadWhole(fs::path(VELMORA_SAMPLE_PACKAGE_DIR) / name);
}

fs::path ThisProgram() {
  std::vector<wchar_t> buffer(32768);
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return fs::path(std::wstring(buffer.data(), length));
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(PathUtf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PackagedUpdaterWindows, TheScriptComesBackByteForByteThroughTheResourceCalls) {
  const std::string script = updater::LoadTextResource(DefaultEnv(), "script", "TEXT");
  EXPECT_GT(script.size(), 3000000u);
  EXPECT_TRUE(script == SampleFile(kScriptFile));
  EXPECT_EQ(MessageOf([] { updater::LoadTextResource(DefaultEnv(), "nothing", "TEXT"); }),
            "Не найден ресурс \"nothing\"!");
}

TEST(PackagedUpdaterWindows, ThePackageIsStoredAsRussianResourcesUnderUpperCaseNames) {
  struct Case {
    const char* type;
    const char* name;
  };
  const Case cases[] = {{"TEXT", "SCRIPT"},     {"EXEFILE", "FILES"},  {"IMAGES", "LOGOTYPE"},
                        {"IMAGES", "SUCCESS"},  {"IMAGES", "ERRORS"},  {"PACKAGE", "MANIFEST"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(FindResourceExA(nullptr, c.type, c.name, MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)),
              nullptr);
  }
}

TEST(PackagedUpdaterWindows, TheArchiveUnpacksExactlyTheClientFilesIntoNew) {
  TemporaryFolder temporary("velmora-unpack");
  const fs::path newFolder = temporary.Path() / "New";
  fs::create_directory(newFolder);
  const std::string archive = PathUtf8(newFolder / "files.exe");
  updater::SaveExeResource(DefaultEnv(), archive, "");
  updater::NoMessagePump pump;
  EXPECT_EQ(updater::RunProgramAndWait(DefaultEnv(), pump, archive, std::nullopt, 1), 0u);
  EXPECT_EQ(FolderNames(newFolder),
            (std::vector<std::string>{"Velmora.chm", "Velmora.exe", "files.exe"}));
  EXPECT_TRUE(ReadWhole(newFolder / "Velmora.exe") == SampleFile(kClientProgramFile));
  EXPECT_TRUE(ReadWhole(newFolder / "Velmora.chm") == SampleFile(kClientHelpFile));
  EXPECT_EQ(fs::file_size(newFolder / "Velmora.exe"), 1723904u);
  EXPECT_EQ(fs::file_size(newFolder / "Velmora.chm"), 1514725u);
}

TEST(PackagedUpdaterWindows, ADamagedSelfExtractorLeavesNoClientFileBehind) {
  TemporaryFolder temporary("velmora-unpack-damaged");
  const fs::path newFolder = temporary.Path() / "New";
  fs::create_directory(newFolder);
  const fs::path archive = newFolder / "files.exe";
  updater::SaveExeResource(DefaultEnv(), PathUtf8(archive), "");
  std::string bytes = ReadWhole(archive);
  const std::string help = SampleFile(kClientHelpFile);
  const auto at = bytes.find(help.substr(0, 256));
  ASSERT_NE(at, std::string::npos);
  bytes[at + help.size() / 2] ^= 0x20;
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  updater::NoMessagePump pump;
  EXPECT_EQ(updater::RunProgramAndWait(DefaultEnv(), pump, PathUtf8(archive), std::nullopt, 1), 2u);
  EXPECT_EQ(FolderNames(newFolder), (std::vector<std::string>{"files.exe"}));
}

TEST(PackagedUpdaterWindows, TheWholePackagePassesItsIntegrityCheck) {
  EXPECT_NO_THROW(
      updater::CheckPackageIntegrity(DefaultEnv().resources, updater::UpdaterPackageResources()));
}

TEST(PackagedUpdaterWindows, ACopyWithADamagedPackageGetsTheIntegrityMessage) {
  const std::string program = ReadWhole(ThisProgram());
  auto flippedAt = [&](const std::string& inside) {
    const std::string start = inside.substr(0, 256);
    const auto at = program.find(start);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(program.rfind(start), at) << "the bytes to flip are not the only ones of their kind";
    std::string copy = program;
    copy[at + inside.size() / 2] ^= 0x20;
    return copy;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* named;
  };
  const Case cases[] = {
      {"a byte of the script flipped", flippedAt(SampleFile(kScriptFile)), "SCRIPT"},
      {"a byte of a client file flipped", flippedAt(SampleFile(kClientHelpFile)), "FILES"},
      {"a byte of a picture flipped", flippedAt(SampleFile(kErrorsFile)), "ERRORS"},
      {"the program cut short inside its resources",
       program.substr(0, program.find(SampleFile(kScriptFile).substr(0, 256))), "MANIFEST"},
  };
  TemporaryFolder temporary("velmora-damaged");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path copy = temporary.Path() / "updater.exe";
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << c.bytes;
    updater::platform::win32::Win32Resources resources(PathUtf8(copy));
    EXPECT_EQ(MessageOf([&] {
                updater::CheckPackageIntegrity(resources, updater::UpdaterPackageResources());
              }),
              updater::DamagedPackageMessage(c.named));
  }
}

TEST(PackageBuilderWindows, AProgramWithoutWindowsResourcesGivesNoOutputHalfWritten) {
  TemporaryFolder temporary("velmora-builder");
  const fs::path notAProgram = temporary.Path() / "updater.exe";
  std::ofstream(notAProgram, std::ios::binary) << "not a Windows program";
  struct Case {
    const char* what;
    bool outputThere;
  };
  for (const Case c : {Case{"no output yet", false}, Case{"an older output", true}}) {
    SCOPED_TRACE(c.what);
    const fs::path output = temporary.Path() / "new-updater.exe";
    if (c.outputThere) std::ofstream(output, std::ios::binary) << "older";
    const std::string builder = PathUtf8(fs::absolute(fs::path(VELMORA_PACKAGE)));
    EXPECT_EQ(updater::win32test::RunToEnd("\"" + builder + "\" \"" +
                                           PathUtf8(fs::absolute(VELMORA_SAMPLE_PACKAGE_DIR)) +
                                           "\" \"" + PathUtf8(notAProgram) + "\" \"" +
                                           PathUtf8(output) + "\""),
              1u);
    std::vector<std::string> expected{"updater.exe"};
    if (c.outputThere) {
      expected.push_back("new-updater.exe");
      EXPECT_EQ(ReadWhole(output), "older");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(temporary.Path()), expected);
  }
}

}  // namespace
}  // namespace package
