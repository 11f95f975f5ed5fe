// The generated update script has the shape of the real package's script:
// size, statements by kind, terminator switches, comments and markers, and
// Windows-1251 text with CR LF line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/tools/ScriptCounter.h"
#include "tools/sample/Cp1251.h"
#include "tools/sample/SampleFiles.h"
#include "tools/sample/Scripts.h"

namespace {

namespace fs = std::filesystem;
using script_counter::CountScript;

// Binary mode hands over the bytes as they lie on disk. In text mode Windows would fold CR LF into
// LF, and the line-end checks below would fail on a good file. A file that cannot be opened gives
// an empty string, not an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scripts are written, read back and counted once for the suite, because they run to
// megabytes. The tests treat the static members as read-only, so they can run in any order or
// alone.
class SampleScripts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<updater::testsupport::TempFolder>("velmora-sample-shape-");
    // The apostrophe in the path matters: inside a quoted CONNECT it has to be doubled, which the
    // isql comparison below checks.
    sample::WriteSampleFiles(folder_->Utf8(), "localhost/3051:/srv/it's here/Velmora.fdb");
    update_ = ReadAll(folder_->Path() / sample::kUpdateScriptFile);
    isqlUpdate_ = ReadAll(folder_->Path() / sample::kIsqlUpdateScriptFile);
    database_ = ReadAll(folder_->Path() / sample::kDatabaseScriptFile);
    count_ = CountScript(update_);
  }
  // Destroys the folder object when the suite ends instead of leaving it to static destruction at
  // program exit.
  static void TearDownTestSuite() { folder_.reset(); }

  static inline std::unique_ptr<updater::testsupport::TempFolder> folder_;
  static inline std::string update_;
  static inline std::string isqlUpdate_;
  static inline std::string database_;
  static inline script_counter::Count count_;
};

TEST_F(SampleScripts, AreWindows1251WithCrLfAndNoZeroByte) {
  for (const std::string* file : {&update_, &isqlUpdate_, &database_}) {
    EXPECT_EQ(file->find('\0'), std::string::npos);
    // Both halves of a line end are checked: an LF needs a CR before it, and a CR needs an LF
    // after it. The position tests come first, so a line-end byte at either edge of the file fails
    // without reading outside it.
    for (std::size_t i = 0; i < file->size(); ++i) {
      if ((*file)[i] == '\n') {
        ASSERT_TRUE(i > 0 && (*file)[i - 1] == '\r') << "bare LF at byte " << i;
      }
      if ((*file)[i] == '\r') {
        ASSERT_TRUE(i + 1 < file->size() && (*file)[i + 1] == '\n') << "bare CR at byte " << i;
      }
      // 0x98 is the one byte Windows-1251 leaves undefined.
      ASSERT_NE(static_cast<unsigned char>((*file)[i]), 0x98) << "byte " << i;
    }
    EXPECT_EQ(file->substr(file->size() - 2), "\r\n");
  }
  // Cyrillic comes as single bytes of the code page, not as UTF-8 pairs.
  EXPECT_NE(update_.find(sample::Utf8ToCp1251("Версия скрипта обновления (v ")), std::string::npos);
  EXPECT_EQ(update_.find("\xD0\x92\xD0\xB5"), std::string::npos);  // "Ве" in UTF-8
}

// The figures hang together: the table adds up to 20,713, and about 297 SET STATISTICS bring it to
// 21,010, inside the range of 20,900 to 21,100. Change one count and the range may need to move
// with it.
TEST_F(SampleScripts, HasThePackageSizeAndStatementCounts) {
  EXPECT_GT(update_.size(), 2'900'000u);
  EXPECT_LT(update_.size(), 3'500'000u);
  EXPECT_TRUE(count_.rest.empty()) << "unterminated text at the end: " << count_.rest.substr(0, 200);
  EXPECT_GT(count_.statements.size(), 20'900u);
  EXPECT_LT(count_.statements.size(), 21'100u);

  const std::map<std::string, int> expected{
      {"SET NAMES", 2},        {"SET SQL", 2},           {"SET AUTODDL", 2},    {"SET TERM", 16},
      {"EXECUTE BLOCK", 3},    {"EXECUTE PROCEDURE", 1}, {"COMMIT", 5},         {"RECONNECT", 1},
      {"CREATE PROCEDURE", 6}, {"ALTER PROCEDURE", 70},  {"DROP PROCEDURE", 2}, {"COMMENT ON", 6},
      {"ALTER TABLE", 118},    {"ALTER TRIGGER", 35},    {"GRANT", 57},         {"UPDATE", 2'493},
      {"INSERT", 16'819},      {"DELETE", 1'065},        {"SET GENERATOR", 10},
  };
  // A copy that is not const, since operator[] inserts missing keys. A kind absent from the script
  // therefore reads as 0 and fails its comparison instead of throwing.
  auto kinds = count_.Kinds();
  for (const auto& [kind, number] : expected) EXPECT_EQ(kinds[kind], number) << kind;
  EXPECT_NEAR(kinds["SET STATISTICS"], 297, 10);
  // The known kinds must add up to the whole list, so a statement of a kind missing from the table
  // is noticed even when the listed counts are right.
  int known = kinds["SET STATISTICS"];
  for (const auto& [kind, number] : expected) known += number;
  EXPECT_EQ(known, static_cast<int>(count_.statements.size())) << "statements of an unexpected kind";
}

TEST_F(SampleScripts, SwitchesTheTerminatorEightTimes) {
  int caretEnded = 0;
  int toCaret = 0;
  // A statement carries the terminator that ended it, so a SET TERM ended by ";" is a switch away
  // from ";". Eight of the 16 SET TERM statements are such; the eight switching back are
  // themselves ended by "^" and are part of the 89, which leaves 81 others.
  for (const auto& s : count_.statements) {
    if (s.terminator == "^") ++caretEnded;
    if (s.Kind() == "SET TERM" && s.terminator == ";") ++toCaret;
  }
  EXPECT_EQ(toCaret, 8);
  EXPECT_EQ(caretEnded, 89);
}

TEST_F(SampleScripts, StartsWithNamesDialectGateCommitAndReconnect) {
  // Guards the fixed indexes below; a shorter list would be read past its end.
  ASSERT_GT(count_.statements.size(), 6u);
  const auto& s = count_.statements;
  EXPECT_EQ(s[0].text, "SET NAMES WIN1251");
  EXPECT_EQ(s[1].text, "SET SQL DIALECT 3");
  EXPECT_EQ(s[2].text, "SET AUTODDL ON");
  // rfind with position 0 is a starts-with test. The text keeps the script's own letter case,
  // unlike Kind(), which gives upper case.
  EXPECT_EQ(s[3].text.rfind("execute block", 0), 0u);
  EXPECT_NE(s[3].text.find("execute procedure Named_Exception("), std::string::npos);
  EXPECT_NE(s[3].text.find("--"), std::string::npos) << "the gate holds line comments";
  EXPECT_EQ(s[4].text, "commit");
  EXPECT_EQ(s[5].text, "reconnect");
  // The CONNECT at the top is inside a comment: never a statement.
  EXPECT_NE(update_.find("CONNECT 'localhost/3051:"), std::string::npos);
  // Together with the search in the raw text this shows that the CONNECT is present and yet was
  // not split off as a statement.
  for (const auto& statement : s) EXPECT_NE(statement.Kind(), "CONNECT");
  EXPECT_EQ(s.back().text, "commit");
  EXPECT_EQ(s[s.size() - 2].text, "update Attrs set Versio = 8, Sub_Versio = 0");
}

TEST_F(SampleScripts, HasTheLexicalFeaturesTheExecutorMustHandle) {
  std::size_t longest = 0;
  bool nineLineLiteral = false;
  // Keyed by the raw text, because Kind() turns the three spellings into one COMMIT. The figures
  // checked below, 2 + 2 + 1, make the five commits of the statement table.
  std::map<std::string, int> commits;
  for (const auto& s : count_.statements) {
    longest = std::max(longest, s.text.size());
    // Eight line feeds inside the statement make nine lines. The counter keeps a quoted literal
    // whole, so these line feeds stay within one statement.
    if (s.Kind() == "COMMENT ON" && std::count(s.text.begin(), s.text.end(), '\n') == 8)
      nineLineLiteral = true;
    if (s.Kind() == "COMMIT") ++commits[s.text];
  }
  EXPECT_GT(longest, 55'000u);
  EXPECT_LT(longest, 64'000u) << "Firebird 3 refuses statements of 64 KB";
  EXPECT_TRUE(nineLineLiteral);
  EXPECT_EQ(commits["commit"], 2);
  EXPECT_EQ(commits["Commit"], 2);
  EXPECT_EQ(commits["commit work"], 1);
  EXPECT_EQ(count_.markersOutsideStatements, 20) << "ten marker pairs at the top level";
  // Counts "--" comments both between and inside statements; those within quotes or block comments
  // are not included.
  EXPECT_GT(count_.lineComments, 30);
  EXPECT_LT(count_.lineComments, 60);
  EXPECT_NE(update_.find(";  \r\n"), std::string::npos) << "blanks after a terminator";
  EXPECT_NE(update_.find("; \r\n"), std::string::npos);
  EXPECT_EQ(update_.find('"' + std::string("GOODS") + '"'), std::string::npos) << "no quoted identifiers";
}

TEST_F(SampleScripts, IsqlCopyDiffersOnlyInBlockTerminatorsAndReconnect) {
  const auto isql = CountScript(isqlUpdate_);
  std::vector<std::string> package;
  for (const auto& s : count_.statements) package.push_back(s.text);
  // The isql copy puts each of the three blocks between two extra switches.
  EXPECT_EQ(isql.statements.size(), count_.statements.size() + 6);
  std::vector<std::string> stripped;
  for (std::size_t i = 0; i < isql.statements.size(); ++i) {
    const auto& s = isql.statements[i];
    // A SET TERM right before or right after an EXECUTE BLOCK is one of the extra switches.
    // Dropping these leaves a list that lines up with the package's script, index by index.
    const bool blockSwitch = s.Kind() == "SET TERM" &&
                             ((i + 1 < isql.statements.size() &&
                               isql.statements[i + 1].Kind() == "EXECUTE BLOCK") ||
                              (i > 0 && isql.statements[i - 1].Kind() == "EXECUTE BLOCK"));
    if (!blockSwitch) stripped.push_back(s.text);
  }
  ASSERT_EQ(stripped.size(), package.size());
  for (std::size_t i = 0; i < package.size(); ++i) {
    // The one statement allowed to differ: isql gets a CONNECT at the same place, with the path's
    // apostrophe doubled inside the literal.
    if (package[i] == "reconnect") {
      EXPECT_EQ(stripped[i], "CONNECT 'localhost/3051:/srv/it''s here/Velmora.fdb'");
      continue;
    }
    ASSERT_EQ(stripped[i], package[i]) << "statement " << i;
  }
}

TEST_F(SampleScripts, AreTheSameOnEveryRun) {
  // A subfolder, so that the second run does not overwrite the suite's own files.
  const fs::path again = folder_->Path() / "again";
  fs::create_directories(again);
  sample::WriteSampleFiles(again.string(), "localhost/3051:/srv/it's here/Velmora.fdb");
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of script.
  EXPECT_TRUE(ReadAll(again / sample::kUpdateScriptFile) == update_);
  EXPECT_TRUE(ReadAll(again / sample::kIsqlUpdateScriptFile) == isqlUpdate_);
  EXPECT_TRUE(ReadAll(again / sample::kDatabaseScriptFile) == database_);
}

TEST(SampleFiles, RefuseADatabaseStringWithControlCharacters) {
  const updater::testsupport::TempFolder folder("velmora-sample-bad-");
  // The line feed would end the line inside a script comment or literal, and what follows it would
  // stand as script text. The empty-folder check at the end shows that the refusal comes before
  // the first file is written.
  EXPECT_THROW(sample::WriteSampleFiles(folder.Utf8(), "localhost:/x.fdb\n;DROP"), std::invalid_argument);
  EXPECT_THROW(sample::WriteSampleFiles(folder.Utf8(), ""), std::invalid_argument);
  EXPECT_TRUE(fs::is_empty(folder.Path())) << "nothing written";
}

}  // namespace
