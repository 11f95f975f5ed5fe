/*
 * Checks the control file's texts in both directions: a table of commands goes through
 * ParseCommand, and StatusText is compared with whole expected texts. Each table row is a
 * ParseCase that runs as a test of its own, named by CaseName and printed by PrintTo. The test
 * body first compares whether the text was accepted, then just the fields that belong to the
 * parsed kind.
 */
#include "tests/powercut/ControlCommands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace powercut {
namespace {

// The defaults let a refused text be given with false alone, since the fields after valid are not
// looked at then. For an armed cut, torn is the expected value inside ArmedCut.
struct ParseCase {
  const char* text;
  bool valid;
  Command::Kind kind = Command::Kind::Cut;
  bool torn = false;
  std::uint64_t flush = 0;
  CutMoment moment = CutMoment::After;
  FlushKind counted = FlushKind::Any;
  const char* path = "";
};

// A garble command's case: what it names.
ParseCase Garble(const char* text, const char* path) {
  return {text, true, Command::Kind::Garble, false, 0, CutMoment::After, FlushKind::Any, path};
}

// The command's text as written, its line ends shown.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"';
  // GoogleTest finds PrintTo by its parameter's type; a line end is written as two characters to
  // keep the printed case on one line.
  for (const char* p = c.text; *p != '\0'; ++p)
    *os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
  *os << '"';
}

// The case's number and its text in the characters a test name may hold.
std::string CaseName(const ::testing::TestParamInfo<ParseCase>& info) {
  // The index keeps names distinct even where two texts differ in replaced characters alone:
  // "cut\n" is the second case and becomes "1_cut_".
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.text; *p != '\0'; ++p) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Bytes outside ASCII become underscores too, one for each byte of a UTF-8 letter.
    name += plain ? c : '_';
  }
  return name;
}

class ParseCommandTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandTest, ReadsTheCommand) {
  const ParseCase& expected = GetParam();
  const auto command = ParseCommand(expected.text);
  // Stops the test on a mismatch, so that the code below reads a command only when one was
  // expected.
  ASSERT_EQ(command.has_value(), expected.valid) << expected.text;
  if (!command) return;
  EXPECT_EQ(command->kind, expected.kind);
  if (command->kind == Command::Kind::Cut) {
    EXPECT_EQ(command->torn, expected.torn);
  }
  if (command->kind == Command::Kind::Arm) {
    // Must stop here if arm is empty, as the next lines dereference it.
    ASSERT_TRUE(command->arm.has_value());
    EXPECT_EQ(command->arm->flush, expected.flush);
    EXPECT_EQ(command->arm->moment, expected.moment);
    EXPECT_EQ(command->arm->torn, expected.torn);
    EXPECT_EQ(command->arm->counted, expected.counted);
  }
  if (command->kind == Command::Kind::Garble) {
    EXPECT_EQ(command->path, expected.path);
  }
}

// Accepted texts come first, then mostly refused ones. "garble /a  " keeps its trailing blanks as
// part of the path, while "garble\t/a" fails because the prefix needs a blank. "cut-at 7 flushes"
// fails because the plain total's word names no kind.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseCommandTest,
    ::testing::Values(
        ParseCase{"cut", true, Command::Kind::Cut}, ParseCase{"cut\n", true, Command::Kind::Cut},
        ParseCase{"cut torn\n", true, Command::Kind::Cut, true},
        ParseCase{"sync\n", true, Command::Kind::Sync},
        ParseCase{"cut-at 12\n", true, Command::Kind::Arm, false, 12, CutMoment::After},
        ParseCase{"cut-before 3 torn", true, Command::Kind::Arm, true, 3, CutMoment::Before},
        ParseCase{"cut-at 4 folder-flushes", true, Command::Kind::Arm, false, 4, CutMoment::After,
                  FlushKind::Folder},
        ParseCase{"cut-before 2 filesystem-flushes torn\n", true, Command::Kind::Arm, true, 2,
                  CutMoment::Before, FlushKind::FileSystem},
        ParseCase{"cut-at 7 file-flushes", true, Command::Kind::Arm, false, 7, CutMoment::After,
                  FlushKind::File},
        Garble("garble /Tmp$1/Old/Program/Velmora.exe\n", "/Tmp$1/Old/Program/Velmora.exe"),
        Garble("garble /Модуль 0/part 1/file 2.dat", "/Модуль 0/part 1/file 2.dat"),
        Garble("garble /a  ", "/a  "), ParseCase{"garble relative/file", false},
        ParseCase{"garble /", false}, ParseCase{"garble /a\n/b", false}, ParseCase{"garble ", false},
        ParseCase{"garble", false}, ParseCase{"garble\t/a", false},
        ParseCase{"cut-at 7 torn file-flushes", false}, ParseCase{"cut-at 7 flushes", false},
        ParseCase{"cut-at 0", false}, ParseCase{"cut-at -1", false}, ParseCase{"cut-at 5x", false},
        ParseCase{"cut-at", false}, ParseCase{"cut half", false}, ParseCase{"cut torn torn", false},
        ParseCase{"sync now", false}, ParseCase{"", false}, ParseCase{"count", false}),
    CaseName);

TEST(StatusText, NamesStateCountsTheArmedCutAndTheGarbledBytes) {
  FlushCounts counts;
  counts.files = 3;
  counts.folders = 2;
  counts.fileSystems = 1;
  // No kind is given, so ArmedCut's default Any applies and the text shows none; the total 6 is 3
  // + 2 + 1.
  EXPECT_EQ(StatusText(false, counts, ArmedCut{9, CutMoment::Before, true}, 0),
            "state running\nflushes 6\nfile-flushes 3\nfolder-flushes 2\nfilesystem-flushes 1\n"
            "armed cut-before 9 torn\ngarbled 0\n");
  EXPECT_EQ(StatusText(false, counts, ArmedCut{4, CutMoment::After, false, FlushKind::Folder}, 2),
            "state running\nflushes 6\nfile-flushes 3\nfolder-flushes 2\nfilesystem-flushes 1\n"
            "armed cut-at 4 folder-flushes\ngarbled 2\n");
  EXPECT_EQ(StatusText(true, {}, std::nullopt, 0),
            "state frozen\nflushes 0\nfile-flushes 0\nfolder-flushes 0\nfilesystem-flushes 0\narmed none\n"
            "garbled 0\n");
}

}  // namespace
}  // namespace powercut
