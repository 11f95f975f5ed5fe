#include <gtest/gtest.h>

#include <string>

#include "sys/uQpxRout.h"

namespace updater {
namespace {

TEST(ReplaceAllText, ReplacesEveryOccurrence) {
  struct Case {
    std::string text;
    std::string pattern;
    std::string replacement;
    std::string expected;
  };
  for (const Case& c : {
           Case{"{5C}{5C}a", "{5C}", "\\", "\\\\a"},
           Case{"C{3A}{5C}QPX{5C}Velmora", "{3A}", ":", "C:{5C}QPX{5C}Velmora"},
           Case{"no pattern here", "{5C}", "\\", "no pattern here"},
           Case{"", "{5C}", "\\", ""},
           Case{"{5c}", "{5C}", "\\", "{5c}"},  // case matters
           Case{"{dlt}_file", "{dlt}_", "", "file"},
           // Each search starts again at the beginning of the changed text.
           Case{"aabb", "ab", "a", "aa"},
           Case{"{{5C}5C}", "{5C}", "", ""},
           // A replacement holding the pattern still ends.
           Case{"xax", "a", "aa", "xaax"},
           Case{"text", "", "x", "text"},
       }) {
    SCOPED_TRACE(c.text + " / " + c.pattern);
    EXPECT_EQ(ReplaceAllText(c.text, c.pattern, c.replacement), c.expected);
  }
}

}  // namespace
}  // namespace updater
