/*
 * Fixes how a Windows command line is split into arguments and how a parameter is quoted so that
 * it survives the split. SplitWindowsCommandLine treats the first word as a program path with
 * simpler rules, while SplitWindowsParameters applies the parameter rules from the start. The last
 * test joins both directions by splitting what QuoteWindowsParameter made.
 */
#include <gtest/gtest.h>

#include "core/WindowsCommandLine.h"

namespace updater {
namespace {

TEST(WindowsCommandLine, SplitsAsWindowsProgramsDo) {
  using Arguments = std::vector<std::string>;
  struct Case {
    const char* line;
    Arguments expected;
  };
  // A quoted program ends at its closing quote, even with no blank after it. In parameters,
  // backslashes count only before a quote: two give one backslash and the quote still opens or
  // closes, one makes the quote literal, and elsewhere they stay as they are. An unclosed quote
  // runs to the end of the line.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"\"/opt/QPX/Velmora/Tmp$1/Новая папка/client.exe\"",
       {"/opt/QPX/Velmora/Tmp$1/Новая папка/client.exe"}},
      {"\"/a b/setup\" -s -d\"/x y\"", {"/a b/setup", "-s", "-d/x y"}},
      {"\"/a b/setup\"-s", {"/a b/setup", "-s"}},
      {"/bin/prog  one\ttwo  ", {"/bin/prog", "one", "two"}},
      {"\"C:\\Program Files\\x.exe\" \"a \"\"quoted\"\" word\"",
       {"C:\\Program Files\\x.exe", "a \"quoted\" word"}},
      {"p a\\\\\"b c\" d", {"p", "a\\b c", "d"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\b", {"p", "a\\\\b"}},
      {"p \"\"", {"p", ""}},
      {"\"unclosed program", {"unclosed program"}},
      {"p \"unclosed argument", {"p", "unclosed argument"}},
      // Service command lines as ImagePath holds them.
      {"/opt/QPX/Firebird/bin/fbsrvvlmr -p 3051", {"/opt/QPX/Firebird/bin/fbsrvvlmr", "-p", "3051"}},
      {"/bin/sh -c \"trap '' TERM; exec /bin/sleep 600\"",
       {"/bin/sh", "-c", "trap '' TERM; exec /bin/sleep 600"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitWindowsCommandLine(c.line), c.expected);
  }
}

TEST(WindowsCommandLine, ParametersAloneHaveNoProgramPart) {
  using Arguments = std::vector<std::string>;
  EXPECT_EQ(SplitWindowsParameters(""), Arguments{});
  // Quotes in the middle of a word vanish without splitting it. The extra parentheses keep the
  // macro from taking the comma in the braces as its own.
  EXPECT_EQ(SplitWindowsParameters(" -y -o\"C:\\A B\""), (Arguments{"-y", "-oC:\\A B"}));
  // A program's rule would take the quoted text whole, backslashes and all.
  EXPECT_EQ(SplitWindowsParameters("\"a\\\"b\" c"), (Arguments{"a\"b", "c"}));
}

// What a signing tool or reg.exe is handed must reach it as written: paths
// with blanks, trailing backslashes (a folder), quotes and empty values.
TEST(WindowsCommandLine, QuotedParametersSplitBackUnchanged) {
  // The folder needs quotes for its blank, so its last backslash must be doubled or it would
  // escape the closing quote. The empty value must become a pair of quotes or it would disappear.
  const std::vector<std::string> parameters = {"plain",
                                               "",
                                               "C:\\Program Files\\Velmora\\",
                                               "a\"b",
                                               "\\\"",
                                               "tab\there",
                                               "\\\\server\\share",
                                               "ends in \\\\",
                                               "\"quoted\"",
                                               "кириллица с пробелом"};
  std::string line;
  for (const std::string& parameter : parameters) line += " " + QuoteWindowsParameter(parameter);
  EXPECT_EQ(SplitWindowsParameters(line), parameters) << line;
  // Checked separately because needless quotes would split back to the same text and go unnoticed
  // above.
  EXPECT_EQ(QuoteWindowsParameter("-readpass"), "-readpass");
}

}  // namespace
}  // namespace updater
