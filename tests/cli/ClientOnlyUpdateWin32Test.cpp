// velmora-update.exe carrying the sample package updates a client-only
// installation under Windows (Wine): no Firebird server is needed, and the
// machine has no Firebird registry keys, so none is detected. The client
// files come from the package's self-extractor, run in the New folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/win32/WindowsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using updater::win32test::PathUtf8;
using updater::win32test::TemporaryFolder;

std::string ReadWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The installation's folders that start with the given text.
std::vector<fs::path> FoldersStartingWith(const fs::path& folder, const std::wstring& start) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().wstring().starts_with(start)) found.push_back(entry.path());
  }
  return found;
}

TEST(ClientOnlyUpdateWindows, TheCarriedClientFilesReplaceTheOldOnesAndTheRestStays) {
  TemporaryFolder installation("velmora-client-only");
  const fs::path program = installation.Path() / "Program";
  const std::string oldProgram = "Velmora 7.1 client program (sample stand-in)\r\n";
  const std::string settings = "[Connection]\r\nServer=localhost/3051\r\nDatabase=Velmora.fdb\r\n";
  const std::string report = "Velmora 7.1 invoice report (sample stand-in)\r\n";
  WriteWhole(program / "Velmora.exe", oldProgram);
  WriteWhole(program / "Velmora.chm", "Velmora 7.1 help (sample stand-in)\r\n");
  WriteWhole(program / "Velmora.ini", settings);
  WriteWhole(program / "Reports" / "Invoice.fr3", report);

  const fs::path updater = fs::absolute(fs::path(VELMORA_UPDATE));
  const fs::path runReport = installation.Path() / "run.json";
  const std::uint32_t exitCode = updater::win32test::RunToEnd("\"" + PathUtf8(updater) +
                                                              "\" --yes --report \"" + PathUtf8(runReport) +
                                                              "\" \"" + installation.Utf8() + "\"");
  EXPECT_EQ(exitCode, 0u) << ReadWhole(runReport);

  const fs::path package(VELMORA_SAMPLE_PACKAGE_DIR);
  EXPECT_TRUE(ReadWhole(program / "Velmora.exe") == ReadWhole(package / "Velmora.exe"));
  EXPECT_TRUE(ReadWhole(program / "Velmora.chm") == ReadWhole(package / "Velmora.chm"));
  EXPECT_EQ(ReadWhole(program / "Velmora.ini"), settings);
  EXPECT_EQ(ReadWhole(program / "Reports" / "Invoice.fr3"), report);

  // The run's temporary tree keeps the backup; New is emptied with success.
  // Under Wine the run's one attempt to remove the emptied folder itself
  // sometimes fails right after the self-extractor, whose working folder it
  // was, has ended: Wine lets go of an ended process's working folder a
  // moment after the wait for its end returns.
  const auto runFolders = FoldersStartingWith(installation.Path(), L"Tmp$");
  ASSERT_EQ(runFolders.size(), 1u);
  const fs::path newFolder = runFolders[0] / "New";
  EXPECT_TRUE(!fs::exists(newFolder) || fs::is_empty(newFolder)) << ReadWhole(runReport);
  EXPECT_EQ(ReadWhole(runFolders[0] / "Old" / "Program" / "Velmora.exe"), oldProgram);
  EXPECT_NE(ReadWhole(runReport).find("\"parts\": {\"client\": true, \"server\": false}"),
            std::string::npos);
}

}  // namespace
