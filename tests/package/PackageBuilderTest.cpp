// The package builder on real files: what a built updater carries, and that
// a refused package leaves no output behind.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/posix/PosixResources.h"
#include "platform/posix/ResourceStore.h"
#include "tests/package/PackageTestSupport.h"
#include "tools/package/PackageBuilder.h"
#include "tools/package/PackageFolder.h"
#include "update/PackageIntegrity.h"

namespace package {
namespace {

namespace fs = std::filesystem;
using updater::platform::FindStoredResource;

class PackageBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = folder_.In("package");
    fs::create_directory(package_);
    testsupport::WriteSmallPackage(package_);
    updater_ = folder_.In("updater");
    testsupport::WriteFile(updater_, kProgram);
    output_ = folder_.In("out/updater-8.0");
    fs::create_directory(folder_.In("out"));
  }
  // Runs the builder in this process with the four paths of the fixture and hands back its
  // refusals; an empty list means the output was written.
  std::vector<std::string> Build() {
    return BuildUpdater({package_, updater_, testsupport::SelfExtractorPath(), output_});
  }
  std::string PackageFile(const char* name) { return testsupport::ReadFile(package_ + "/" + name); }

  // The length is given because the text ends in a zero byte that must be kept: 1 byte for \x7f,
  // 15 for "ELF the updater" and 1 for the zero make 17. The literal is split after \x7f because a
  // hex escape takes in every hex digit that follows, and E is one.
  const std::string kProgram = std::string(
      "\x7f"
      "ELF the updater\0",
      17);
  testsupport::Folder folder_{"velmora-builder"};
  std::string package_;
  std::string updater_;
  std::string output_;
};

TEST_F(PackageBuilderTest, TheOutputCarriesThePackageAndItsManifest) {
  ASSERT_EQ(Build(), std::vector<std::string>{});
  // The updater's own bytes must open the output unchanged, with the package stored behind them.
  EXPECT_EQ(testsupport::ReadFile(output_).substr(0, kProgram.size()), kProgram);
  EXPECT_EQ(testsupport::ReadFile(updater_), kProgram) << "the input stays as it was";
  EXPECT_EQ(FindStoredResource(output_, "TEXT", "SCRIPT"), PackageFile(kScriptFile));
  EXPECT_EQ(FindStoredResource(output_, "IMAGES", "LOGOTYPE"), PackageFile(kLogotypeFile));
  EXPECT_EQ(FindStoredResource(output_, "IMAGES", "SUCCESS"), PackageFile(kSuccessFile));
  EXPECT_EQ(FindStoredResource(output_, "IMAGES", "ERRORS"), PackageFile(kErrorsFile));

  updater::platform::PosixResources resources(output_);
  EXPECT_NO_THROW(updater::CheckPackageIntegrity(resources, updater::UpdaterPackageResources()));

  // The archive is the self-extractor carrying the two client files.
  const auto archive = FindStoredResource(output_, "EXEFILE", "FILES");
  ASSERT_TRUE(archive.has_value());
  const std::string selfExtractor = testsupport::ReadFile(testsupport::SelfExtractorPath());
  EXPECT_EQ(archive->substr(0, selfExtractor.size()), selfExtractor);
  // FindStoredResource reads from a path, so the archive is first written to a file of its own. It
  // goes beside "out", not into it, or the listing at the end would find a second name.
  const std::string files = folder_.In("files.exe");
  testsupport::WriteFile(files, *archive);
  EXPECT_EQ(FindStoredResource(files, "FILE", "Velmora.exe"), PackageFile(kClientProgramFile));
  EXPECT_EQ(FindStoredResource(files, "FILE", "Velmora.chm"), PackageFile(kClientHelpFile));
  updater::platform::PosixResources archiveResources(files);
  EXPECT_NO_THROW(updater::CheckPackageIntegrity(archiveResources, updater::SelfExtractorResources()));

  EXPECT_EQ(testsupport::FolderNames(folder_.In("out")), std::vector<std::string>{"updater-8.0"})
      << "no temporary file stays behind";
}

TEST_F(PackageBuilderTest, ARefusedPackageWritesNothing) {
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;  // empty with remove: the file is missing
    bool remove;
  };
  // The table is filled once, after SetUp wrote the package, so the logotype is read while it is
  // still good. It is a sound bitmap of 480 x 106 put where 41 x 41 is wanted. The script with the
  // zero byte needs its length of 10 (7 for "commit;", then zero, \r and \n), or the string would
  // end at the zero. In the last case the two depth bytes of the header are both 1, which reads as
  // 257 bits.
  const Case cases[] = {
      {"missing script", kScriptFile, "", true},
      {"zero byte in the script", kScriptFile, std::string("commit;\0\r\n", 10), false},
      {"script that does not split", kScriptFile, "commit;\r\nselect 'open;\r\n", false},
      {"missing client program", kClientProgramFile, "", true},
      {"empty help file", kClientHelpFile, "", false},
      {"picture of the wrong size", kSuccessFile, testsupport::ReadFile(package_ + "/logotype.bmp"), false},
      {"picture of the wrong depth", kErrorsFile, "BM" + std::string(60, '\x01'), false},
  };
  // An older output stays untouched; without one, none appears.
  for (const bool olderOutput : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (olderOutput ? ", over an older output" : ""));
      // The whole package is written anew for each case, so the damage of the case before is gone
      // and just one file is bad.
      testsupport::WriteSmallPackage(package_);
      // Removing a file that is not there is no error, so this also serves the first case.
      fs::remove(output_);
      if (olderOutput) testsupport::WriteFile(output_, "older");
      const std::string path = package_ + "/" + c.file;
      if (c.remove) {
        fs::remove(path);
      } else {
        testsupport::WriteFile(path, c.bytes);
      }
      const auto refusals = Build();
      // One bad file must give exactly one refusal. The ASSERT also guards the index on the next
      // line.
      ASSERT_EQ(refusals.size(), 1u);
      // rfind with position 0 looks for a match at the start only, so this tests that the refusal
      // begins with the file's name and a colon.
      EXPECT_EQ(refusals[0].rfind(std::string(c.file) + ": ", 0), 0u) << refusals[0];
      EXPECT_EQ(testsupport::FolderNames(folder_.In("out")),
                olderOutput ? std::vector<std::string>{"updater-8.0"} : std::vector<std::string>{});
      // The listing cannot tell an old output from a new one of the same name, so the content is
      // compared too.
      if (olderOutput) {
        EXPECT_EQ(testsupport::ReadFile(output_), "older");
      }
    }
  }
}

// A bad program file is named by the path that was passed in, unlike a bad package file, which is
// named without its folder. Each call has one missing input, hence one refusal.
TEST_F(PackageBuilderTest, AMissingUpdaterOrSelfExtractorIsNamed) {
  auto refusals = BuildUpdater({package_, folder_.In("none"), testsupport::SelfExtractorPath(), output_});
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind(folder_.In("none: "), 0), 0u) << refusals[0];
  refusals = BuildUpdater({package_, updater_, folder_.In("no-extractor"), output_});
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind(folder_.In("no-extractor: "), 0), 0u) << refusals[0];
  EXPECT_EQ(testsupport::FolderNames(folder_.In("out")), std::vector<std::string>{});
}

// Goes through the built command instead of the library call. The command takes three paths, with
// no self-extractor among them, and reports by exit code: 0 for built, 1 for refused.
TEST_F(PackageBuilderTest, TheCommandBuildsInOneStepAndRefusesWithItsReason) {
  EXPECT_EQ(
      testsupport::RunProgram(testsupport::BuilderPath(), {package_, updater_, output_}, folder_.Path()),
      0);
  EXPECT_EQ(FindStoredResource(output_, "TEXT", "SCRIPT"), PackageFile(kScriptFile));
  // The output of the first run has to go, or the check at the end would find it after the refused
  // run.
  fs::remove(output_);
  fs::remove(package_ + "/" + kErrorsFile);
  EXPECT_EQ(
      testsupport::RunProgram(testsupport::BuilderPath(), {package_, updater_, output_}, folder_.Path()),
      1);
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(PackageBuilderTest, LinksAndFilesPlantedWhereItWritesAreNeitherFollowedNorTaken) {
  // Another user's links and file in the output folder, at the names the
  // builder once wrote its copies under and at the output itself.
  const std::string victim = folder_.Write("victim", "root's own file");
  struct Planted {
    std::string name;
    bool link;
  };
  // A plant with link set points at the victim file; the other is an ordinary file. The last one
  // sits at the output path itself, the one name the build has to replace.
  const Planted planted[] = {{"updater-8.0.partial", true},
                             {"files.exe.partial", true},
                             {"files.exe", false},
                             {"updater-8.0", true}};
  for (const Planted& plant : planted) {
    const std::string path = folder_.In("out/" + plant.name);
    if (plant.link) {
      fs::create_symlink(victim, path);
    } else {
      testsupport::WriteFile(path, "planted");
    }
    // lchown changes the owner of the link itself, where chown would follow it to the victim.
    // Giving a file to another user takes root on Linux, so the ASSERT stops the test at this
    // point without it.
    ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0) << path;
  }

  ASSERT_EQ(Build(), std::vector<std::string>{});
  EXPECT_EQ(testsupport::ReadFile(victim), "root's own file") << "no link was written through";
  EXPECT_FALSE(fs::is_symlink(output_)) << "the link at the output is replaced";
  EXPECT_EQ(FindStoredResource(output_, "TEXT", "SCRIPT"), PackageFile(kScriptFile));
  EXPECT_EQ(testsupport::ReadFile(folder_.In("out/files.exe")), "planted");
  // The planted links must still be there and still point at the victim: the builder neither
  // removed nor reused them.
  for (const char* name : {"updater-8.0.partial", "files.exe.partial"}) {
    EXPECT_EQ(fs::read_symlink(folder_.In(std::string("out/") + name)), victim) << name;
  }
  // These are the four planted names and nothing more; only updater-8.0 has changed, from a link
  // to the built file.
  EXPECT_EQ(
      testsupport::FolderNames(folder_.In("out")),
      (std::vector<std::string>{"files.exe", "files.exe.partial", "updater-8.0", "updater-8.0.partial"}))
      << "no temporary file stays behind";
}

}  // namespace
}  // namespace package
