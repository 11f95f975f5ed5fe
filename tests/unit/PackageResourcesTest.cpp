// LoadTextResource and SaveExeResource over the simulated machine's
// resources: the bytes, and the message for each way of failing.

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/SimMachine.h"
#include "tests/support/MessageOf.h"
#include "update/PackageResources.h"

namespace updater {
namespace {

using platform::kAttributeReadOnly;
using platform::sim::SimMachine;
using testsupport::MessageOf;

// Holds one text and one executable resource under upper-case names. The tests mostly ask in lower
// case or with an empty name, so they depend on the lookup ignoring case and on the default name.
class PackageResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.resources().Add("TEXT", "SCRIPT", kScript);
    machine_.resources().Add("EXEFILE", "FILES", kArchive);
  }
  platform::Env& env() { return machine_.env(); }
  std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(env().files.ReadFile(path, bytes)) << path;
    return bytes;
  }

  // Windows-1251 bytes, CR LF, no terminating zero: they come back unchanged.
  const std::string kScript = "SET NAMES WIN1251;\r\n\xC2\xE5\xF0\xF1\xE8\xFF 8.0;\r\n";
  // The explicit length of 11 keeps the two zero bytes and the text after them; without it the
  // string would end after "MZ".
  const std::string kArchive = std::string("MZ\0\0archive", 11);
  SimMachine machine_;
};

TEST_F(PackageResourcesTest, TheScriptComesBackByteForByteWhateverTheLetterCase) {
  EXPECT_EQ(LoadTextResource(env(), "script", "TEXT"), kScript);
  EXPECT_EQ(LoadTextResource(env(), "Script", "text"), kScript);
}

// Finding, loading and locking run in that order, and each has its own message. The name is quoted
// as the caller wrote it, "script", not as it is stored.
TEST_F(PackageResourcesTest, EachFailingStepHasItsMessage) {
  struct Case {
    const char* failingCall;  // empty: the resource does not exist
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"", "missing", "Не найден ресурс \"missing\"!"},
      {"FindResource", "script", "Не найден ресурс \"script\"!"},
      {"LoadResource", "script", "Невозможно загрузить ресурс \"script\"!"},
      {"LockResource", "script", "Невозможно заблокировать ресурс \"script\"!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Drops the rule of the case before, so that only this case's call can fail.
    machine_.faults().ClearRules();
    if (*c.failingCall != '\0') machine_.faults().FailNth(c.failingCall, 1);
    EXPECT_EQ(MessageOf([&] { LoadTextResource(env(), c.name, "TEXT"); }), c.message);
  }
}

TEST_F(PackageResourcesTest, AnEmptyNameWritesTheFilesArchiveToTheAbsolutePath) {
  ASSERT_TRUE(env().files.CreateFolder(machine_.PathIn("New")));
  // The old content has 16 bytes and the archive 11, so a write that did not truncate would leave
  // a tail behind and fail the comparison.
  env().files.WriteFile(machine_.PathIn("New/files.exe"), "an older archive");
  SaveExeResource(env(), machine_.PathIn("New/files.exe"), "");
  EXPECT_EQ(Read(machine_.PathIn("New/files.exe")), kArchive);
  SaveExeResource(env(), "relative.exe", "FILES");
  // A relative target is looked for where the platform resolves it, which must be the place it was
  // written to.
  EXPECT_EQ(Read(env().files.FullPath("relative.exe")), kArchive);
}

// The message has two parts split by a CR: a prefix naming the resource, then the reason. An empty
// name is reported as "files", the default it stands for. A failed load reads the same as a
// missing resource, unlike in LoadTextResource, which tells the two apart.
TEST_F(PackageResourcesTest, FailuresCarryTheResourcePrefixAndThePlatformsText) {
  const std::string target = machine_.PathIn("files.exe");
  EXPECT_EQ(MessageOf([&] { SaveExeResource(env(), target, "other"); }),
            "Ошибка работы с ресурсом \"other\"!\rResource other not found");
  // The resource is looked up before the target is created, so a wrong name leaves no empty file
  // behind.
  EXPECT_FALSE(env().files.FileExists(target));

  machine_.faults().FailNth("LoadResource", 1);
  EXPECT_EQ(MessageOf([&] { SaveExeResource(env(), target, ""); }),
            "Ошибка работы с ресурсом \"files\"!\rResource files not found");

  ASSERT_TRUE(env().files.WriteFile(target, "read-only"));
  ASSERT_TRUE(env().files.SetAttributes(target, kAttributeReadOnly));
  EXPECT_EQ(MessageOf([&] { SaveExeResource(env(), target, ""); }),
            "Ошибка работы с ресурсом \"files\"!\rCannot create file " + target);
  // The failed save must leave the existing content whole.
  EXPECT_EQ(Read(target), "read-only");
}

}  // namespace
}  // namespace updater
