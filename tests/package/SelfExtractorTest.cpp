// The self-extractor of the client files, run as a program in real folders:
// every file whole or none under its final name, and its exit code.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/posix/ResourceStore.h"
#include "tests/package/PackageTestSupport.h"
#include "tools/package/PackageBuilder.h"
#include "tools/package/PackageFolder.h"

namespace package {
namespace {

namespace fs = std::filesystem;

// Builds a small package into an updater, takes the FILES archive back out of it and runs that
// archive as a program inside a target folder. Each case then judges the run by its exit code and
// the names in the folder, and the plain one also by the files' bytes. SetUp leaves an intact
// files.exe ready, so a case runs it at once or first replaces it through WriteArchive. As
// files.exe lies in the folder it unpacks into, every expected listing includes it.
class SelfExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string package = folder_.In("package");
    fs::create_directory(package);
    testsupport::WriteSmallPackage(package);
    program_ = testsupport::ReadFile(package + "/" + kClientProgramFile);
    help_ = testsupport::ReadFile(package + "/" + kClientHelpFile);
    testsupport::WriteFile(folder_.In("updater"), "updater");
    const std::string updater = folder_.In("updater-8.0");
    ASSERT_EQ(BuildUpdater({package, folder_.In("updater"), testsupport::SelfExtractorPath(), updater}),
              std::vector<std::string>{});
    // Taken from the finished updater, so the cases run the very bytes an updater carries.
    archive_ = *updater::platform::FindStoredResource(updater, "EXEFILE", "FILES");
    target_ = folder_.In("New");
    fs::create_directory(target_);
    fs::permissions(target_, fs::perms::all);
    WriteArchive(archive_);
  }
  void WriteArchive(const std::string& bytes) {
    testsupport::WriteFile(target_ + "/files.exe", bytes);
    // Without the execute bits the program could not be started, and the unprivileged run needs
    // them too.
    chmod((target_ + "/files.exe").c_str(), 0755);
  }
  int Run(const testsupport::RunOptions& options = {}) {
    return testsupport::RunProgram(target_ + "/files.exe", {}, target_, options);
  }
  std::vector<std::string> Names() { return testsupport::FolderNames(target_); }

  testsupport::Folder folder_{"velmora-selfextract"};
  std::string program_;
  std::string help_;
  std::string archive_;
  std::string target_;
};

TEST_F(SelfExtractorTest, WritesBothFilesIntoItsFolderAndEndsWithZero) {
  const std::vector<std::string> all = {"Velmora.chm", "Velmora.exe", "files.exe"};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run == 1 ? "into an empty folder" : "over the files of the first run");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Names(), all);
    EXPECT_EQ(testsupport::ReadFile(target_ + "/Velmora.exe"), program_);
    EXPECT_EQ(testsupport::ReadFile(target_ + "/Velmora.chm"), help_);
  }
}

TEST_F(SelfExtractorTest, ADamagedArchiveWritesNothing) {
  const auto at = archive_.find("ITSF help");
  ASSERT_NE(at, std::string::npos);
  std::string flipped = archive_;
  // Offset 5 is the h of "help", which the flip turns into i; length and layout stay the same.
  flipped[at + 5] ^= 0x01;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"one byte of a file flipped", flipped},
      {"store cut short", archive_.substr(0, archive_.size() - 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteArchive(c.bytes);
    // Damage ends with 2, while the failed writes in the cases below end with 1.
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(Names(), std::vector<std::string>{"files.exe"});
  }
}

TEST_F(SelfExtractorTest, AFullDiskLeavesNoFileUnderItsNameAndFails) {
  // Room for none of the client files.
  EXPECT_EQ(Run({.fileSizeLimit = 8}), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"files.exe"});
}

TEST_F(SelfExtractorTest, AFolderItCannotWriteFails) {
  // Read and execute stay for everyone, so the program can still start; only creating files is
  // refused.
  fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root passes over permission bits, so a privileged run could write here after all.
  EXPECT_EQ(Run({.unprivileged = true}), 1);
  fs::permissions(target_, fs::perms::all);
  EXPECT_EQ(Names(), std::vector<std::string>{"files.exe"});
}

}  // namespace
}  // namespace package
