// A program built with the sample package inside, as the updater is: the
// package read back through the program's own resources, the client files
// unpacked into a New folder, and copies of the program with a damaged
// package refused by the integrity check.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/MessagePump.h"
#include "platform/Env.h"
#include "platform/posix/PosixResources.h"
#include "sys/uQpxRout.h"
#include "tests/package/PackageTestSupport.h"
#include "tests/support/MessageOf.h"
#include "tools/package/PackageFolder.h"
#include "update/PackageIntegrity.h"
#include "update/PackageResources.h"

namespace package {
namespace {

namespace fs = std::filesystem;
using updater::platform::DefaultEnv;
using updater::testsupport::MessageOf;

std::string SampleFile(const char* name) {
  return testsupport::ReadFile(std::string(VELMORA_SAMPLE_PACKAGE_DIR) + "/" + name);
}

TEST(PackagedUpdater, TheScriptComesBackByteForByte) {
  const std::string script = updater::LoadTextResource(DefaultEnv(), "script", "TEXT");
  EXPECT_GT(script.size(), 3000000u);
  EXPECT_TRUE(script == SampleFile(kScriptFile));
  EXPECT_EQ(MessageOf([] { updater::LoadTextResource(DefaultEnv(), "nothing", "TEXT"); }),
            "Не найден ресурс \"nothing\"!");
}

TEST(PackagedUpdater, TheArchiveUnpacksExactlyTheClientFilesIntoNew) {
  testsupport::Folder temporary("velmora-unpack");
  const std::string newFolder = temporary.In("New");
  fs::create_directory(newFolder);
  const std::string archive = newFolder + "/files.exe";
  updater::SaveExeResource(DefaultEnv(), archive, "");
  updater::NoMessagePump pump;
  EXPECT_EQ(updater::RunProgramAndWait(DefaultEnv(), pump, archive, std::nullopt, 1), 0u);
  EXPECT_EQ(testsupport::FolderNames(newFolder),
            (std::vector<std::string>{"Velmora.chm", "Velmora.exe", "files.exe"}));
  EXPECT_TRUE(testsupport::ReadFile(newFolder + "/Velmora.exe") == SampleFile(kClientProgramFile));
  EXPECT_TRUE(testsupport::ReadFile(newFolder + "/Velmora.chm") == SampleFile(kClientHelpFile));
  EXPECT_EQ(fs::file_size(newFolder + "/Velmora.exe"), 1723904u);
  EXPECT_EQ(fs::file_size(newFolder + "/Velmora.chm"), 1514725u);
}

TEST(PackagedUpdater, SaveExeResourceFailuresCarryThePlatformsTexts) {
  testsupport::Folder temporary("velmora-save");
  const std::string target = temporary.In("files.exe");
  EXPECT_EQ(MessageOf([&] { updater::SaveExeResource(DefaultEnv(), target, "nothing"); }),
            "Ошибка работы с ресурсом \"nothing\"!\rResource nothing not found");
  EXPECT_FALSE(fs::exists(target));
  testsupport::WriteFile(target, "older");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(MessageOf([&] { updater::SaveExeResource(DefaultEnv(), target, ""); }),
            "Ошибка работы с ресурсом \"files\"!\rCannot create file " + target);
  EXPECT_EQ(testsupport::ReadFile(target), "older");
}

TEST(PackagedUpdater, TheWholePackagePassesItsIntegrityCheck) {
  EXPECT_NO_THROW(
      updater::CheckPackageIntegrity(DefaultEnv().resources, updater::UpdaterPackageResources()));
}

TEST(PackagedUpdater, ACopyWithADamagedPackageGetsTheIntegrityMessage) {
  const std::string program = testsupport::ReadFile("/proc/self/exe");
  auto flippedAt = [&](const std::string& inside) {
    const auto at = program.find(inside.substr(0, 256));
    EXPECT_NE(at, std::string::npos);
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
      {"the store cut short", program.substr(0, program.size() - 100), "MANIFEST"},
      {"the store cut in half", program.substr(0, program.size() - 4000000), "MANIFEST"},
  };
  testsupport::Folder temporary("velmora-damaged");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string copy = temporary.In("updater");
    testsupport::WriteFile(copy, c.bytes);
    updater::platform::PosixResources resources(copy);
    EXPECT_EQ(MessageOf([&] {
                updater::CheckPackageIntegrity(resources, updater::UpdaterPackageResources());
              }),
              updater::DamagedPackageMessage(c.named));
  }
}

}  // namespace
}  // namespace package
