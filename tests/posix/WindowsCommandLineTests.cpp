/*
 * Feeds command lines to the splitter and compares the whole argument list, so a missing or extra
 * argument fails too.
 */
#include <gtest/gtest.h>

#include "platform/posix/WindowsCommandLine.h"

namespace updater::platform {
namespace {

TEST(WindowsCommandLine, SplitsAsWindowsProgramsDo) {
  using Arguments = std::vector<std::string>;
  struct Case {
    const char* line;
    Arguments expected;
  };
  // Backslashes count as escapes just before a quote: a\\"b c" gives a\b c, the pair halved and
  // the quote opening a quoted part; a\"b gives a"b; a\\b keeps both. The program name ends at its
  // closing quote, so "/a b/setup"-s is two arguments, while a later -d"/x y" stays one.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitWindowsCommandLine(c.line), c.expected);
  }
}

}  // namespace
}  // namespace updater::platform
