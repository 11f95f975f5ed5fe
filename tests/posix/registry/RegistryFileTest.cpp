// The REGEDIT4 text itself, where the registry's lookups cannot tell a
// fault apart: the whole set of keys a file makes, names folded as Windows
// compares them, and the line named for a value that spans several lines.

#include "platform/posix/registry/RegistryFile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/Errors.h"

namespace updater::platform {
namespace {

using Keys = std::map<std::string, std::map<std::string, std::string>>;

// Names are compared as whole strings after folding, so letters outside ASCII must fold too, while
// digits, punctuation and letters already lowercase pass through unchanged.
TEST(RegistryFile, NamesFoldAsWindowsComparesThem) {
  struct Case {
    const char* name;
    const char* folded;
  };
  // In UTF-8 one fixed byte offset does not fold Cyrillic. А to П (D0 90 to D0 9F) keep the lead
  // byte D0 as а to п, but Р to Я (D0 A0 to D0 AF) move to D1 80 to D1 8F. Ё lies outside that
  // block: D0 81 becomes D1 91.
  const Case folds[] = {
      {"ABCxyz09_ .", "abcxyz09_ ."},           {"АБВГДЕЖЗИЙКЛМНОП", "абвгдежзийклмноп"},
      {"РСТУФХЦЧШЩЪЫЬЭЮЯ", "рстуфхцчшщъыьэюя"}, {"Ёлка", "ёлка"},
      {"уже строчные: ё", "уже строчные: ё"},
  };
  for (const Case& c : folds) EXPECT_EQ(FoldRegistryName(c.name), c.folded) << c.name;

  // Separators at either end are dropped and runs of them inside count as one, here two in front,
  // three in the middle and two behind. A path of separators alone becomes empty, which is the key
  // of the hive itself.
  const Case paths[] = {
      {R"(\\SYSTEM\\\CurrentControlSet\\)", R"(system\currentcontrolset)"},
      {R"(Software\Фирма\)", R"(software\фирма)"},
      {R"(\\)", ""},
  };
  for (const Case& c : paths) EXPECT_EQ(NormalizeKeyPath(c.name), c.folded) << c.name;
}

TEST(RegistryFile, ATextMakesExactlyTheKeysAndTextValuesItNames) {
  struct Case {
    const char* what;
    const char* text;
    Keys keys;
  };
  // Expected paths are relative to HKEY_LOCAL_MACHINE and already folded, and a section without
  // text values still has its key, with an empty map. The bytes of hex(2) are UTF-16LE: ac,20 is
  // U+20AC, the euro sign, and 3d,d8,00,de is the surrogate pair D83D DE00, so U+1F600, which is
  // F0 9F 98 80 in UTF-8.
  const Case cases[] = {
      {"the hive itself is the empty key",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE]\n@=\"root\"\n",
       {{"", {{"", "root"}}}}},
      {"a section's path folds as a key path does",
       R"(REGEDIT4
[hkey_local_machine\\Software\\\Фирма\]
)",
       {{R"(software\фирма)", {}}}},
      {"a section named twice gathers its values, and the later value wins",
       R"(REGEDIT4
[HKEY_LOCAL_MACHINE\A]
"One"="1"
"Two"="old"
[HKEY_LOCAL_MACHINE\B]
[HKEY_LOCAL_MACHINE\a]
"two"="new"
)",
       {{"a", {{"one", "1"}, {"two", "new"}}}, {"b", {}}}},
      {"a dword, a binary value or a removal takes a text value's place",
       R"(REGEDIT4
[HKEY_LOCAL_MACHINE\A]
"Dword"="text"
"Dword"=dword:00000001
"Binary"="text"
"Binary"=hex:00
"Removed"="text"
"Removed"=-
"Kept"="text"
)",
       {{"a", {{"kept", "text"}}}}},
      {"a value's name undoes its escapes",
       R"(REGEDIT4
[HKEY_LOCAL_MACHINE\A]
"Say \"Hi\" \\ Bye"="v"
)",
       {{"a", {{R"(say "hi" \ bye)", "v"}}}}},
      {"another hive's section ends the section before it",
       R"(REGEDIT4
[HKEY_LOCAL_MACHINE\A]
[HKEY_CURRENT_USER\A]
"v"="not the machine's"
)",
       {{"a", {}}}},
      {"expandable text of three- and four-byte characters, without a closing NUL",
       R"(REGEDIT4
[HKEY_LOCAL_MACHINE\A]
"Wide"=hex(2):ac,20,3d,d8,00,de
)",
       {{"a", {{"wide", "€\xF0\x9F\x98\x80"}}}}},
      {"a value that goes on past the file's last line",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex(2):78,00,\\",
       {{"a", {{"v", "x"}}}}},
      {"comments and blank lines before the header",
       "\r\n; exported\r\n\r\nREGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n",
       {{"a", {}}}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegistryFileContents contents;
    ASSERT_NO_THROW(contents = ParseRegistryFile(c.text, "registry.reg"));
    // Comparing whole maps also fails on a key or value too many, such as one kept from
    // HKEY_CURRENT_USER.
    EXPECT_EQ(contents.keys, c.keys);
  }
}

TEST(RegistryFile, AMalformedTextNamesTheFileAndTheLineWhereTheWrongValueBegins) {
  struct Case {
    const char* what;
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"a bad digit on a binary value's second line",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:01,\\\n  0g\n", 3},
      {"an odd byte count over two lines of expandable text",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex(2):41,00,\\\n  42\n", 3},
      {"a dword of nine digits", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=dword:000000001\n", 3},
      {"an empty dword", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=dword:\n", 3},
      {"a section without a path", "REGEDIT4\n[]\n", 2},
      {"text after a section's path", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A] more\n", 2},
      {"no header after blank lines and a comment", "\n; note\n\n[HKEY_LOCAL_MACHINE\\A]\n", 4},
      {"a malformed value in another hive's section", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=bogus\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseRegistryFile(c.text, "/etc/opt/QPX/registry.reg");
      // Reached only when the parser did not throw. It records the failure without leaving the
      // test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const GeneralError& error) {
      EXPECT_NE(error.Message().find("\"/etc/opt/QPX/registry.reg\""), std::string::npos)
          << error.Message();
      // The word before the number and the colon after it pin the whole number: a plain search for
      // 3 would also match 13 or 30.
      EXPECT_NE(error.Message().find("строка " + std::to_string(c.line) + ":"), std::string::npos)
          << error.Message();
    }
  }
}

}  // namespace
}  // namespace updater::platform
