// A program built with the sample package inside, as the updater is: the
// package read back through the program's own resources, the client files
// unpacked into a New folder, and copies of the program with a damaged
// package refused by the integrity check.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Env.h"
#include "platform/posix/PosixResources.h"
#include "sys/uQpxRout.h"
#include "tests/package/PackageTestSupport.h"
#include "tests/support/MessageOf.h"
#include "tests/support/PackagedUpdaterChecks.h"
#include "update/PackageIntegrity.h"
#include "update/PackageResources.h"

namespace package {
namespace {

namespace fs = std::filesystem;
namespace checks = updater::testsupport;
using updater::platform::DefaultEnv;
using updater::testsupport::MessageOf;

TEST(PackagedUpdater, TheScriptComesBackByteForByte) {
  checks::ExpectTheScriptComesBackByteForByte(DefaultEnv());
}

TEST(PackagedUpdater, TheArchiveUnpacksExactlyTheClientFilesIntoNew) {
  testsupport::Folder temporary("velmora-unpack");
  checks::ExpectTheArchiveUnpacksExactlyTheClientFilesInto(DefaultEnv(), temporary.In("New"));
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
  // The resource store ends the program, its manifest last.
  const auto copies = checks::DamagedCopies(
      program, {{"the store cut short", program.substr(0, program.size() - 100), "MANIFEST"},
                {"the store cut in half", program.substr(0, program.size() - 4000000), "MANIFEST"}});
  testsupport::Folder temporary("velmora-damaged");
  checks::ExpectEachDamagedCopyRefused(copies, temporary.In("updater"), [](const std::string& copy) {
    return std::make_unique<updater::platform::PosixResources>(copy);
  });
}

}  // namespace
}  // namespace package
