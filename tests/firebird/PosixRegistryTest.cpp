/*
 * Checks how a registry kept as a REGEDIT4 text file answers key and value lookups, and how it
 * reports text it cannot parse. Each test writes registry.reg in its own temporary folder and then
 * asks a registry object that was built before the file existed, so the answers depend on the file
 * being read at lookup time. Lookups are folded into a single string, with markers for a missing
 * key or value, and parse errors are caught and compared as messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Errors.h"
#include "platform/posix/PosixRegistry.h"
#include "tests/support/TempFolder.h"

namespace updater::platform {
namespace {

// Holds one registry object over one file. Write replaces the whole file, so a test that needs
// several keys has to put them in one text.
class PosixRegistryTest : public ::testing::Test {
 protected:
  PosixRegistryTest() : file_(folder_.In("registry.reg")), registry_(file_) {}

  void Write(const std::string& text) { folder_.Write("registry.reg", text); }

  // The value's text, "(missing)" or "(no key)".
  std::string Read(const std::string& key, const std::string& value) {
    const Handle handle = registry_.OpenKeyReadOnly(key);
    if (handle == kNoHandle) return "(no key)";
    std::string text;
    // False for a value that is absent and also for one that is not text, so both read as
    // "(missing)", while an empty text reads as "".
    const bool found = registry_.ReadText(handle, value, text);
    registry_.CloseKey(handle);
    return found ? text : "(missing)";
  }

  std::string ParseError(const std::string& text) {
    Write(text);
    try {
      // The key does not matter here: any lookup makes the registry parse the file.
      registry_.KeyExists("SOFTWARE");
    } catch (const GeneralError& error) {
      return error.Message();
    }
    return "(no error)";
  }

  // The order of these members matters: the path is made from the folder, and the registry is
  // built from the path.
  updater::testsupport::TempFolder folder_;
  std::string file_;
  PosixRegistry registry_;
};

TEST_F(PosixRegistryTest, ReadsValuesAsWindowsWouldShowThem) {
  // The text mixes what a real export may hold: a byte order mark, CRLF line ends, a comment, a
  // hex value continued after a backslash, Cyrillic names, and a key outside HKEY_LOCAL_MACHINE.
  Write(
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NorvikFireXBirdServer]\r\n"
      "\"ImagePath\"=\"C:\\\\FB\\\\bin\\\\fbsrvvlmr.exe -p 3051\"\r\n"
      "@=\"default \\\"quoted\\\"\"\r\n"
      "\"Start\"=dword:00000002\r\n"
      "\"Binary\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "\"Empty\"=\"\"\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Uninstall\\Firebird 2.0 для ПО ГК \"Норвик\"]\r\n"
      "\"Имя\"=\"Значение\"\r\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
      "\"Secret\"=\"not in HKLM\"\r\n");
  // Differs from the file in letter case and has a leading backslash; neither may matter.
  const std::string service = "\\system\\currentcontrolset\\SERVICES\\norvikfirexbirdserver";
  // Backslashes are doubled in the file and come back single.
  EXPECT_EQ(Read(service, "imagepath"), "C:\\FB\\bin\\fbsrvvlmr.exe -p 3051");
  // The empty name stands for the key's default value, written as @ in the file.
  EXPECT_EQ(Read(service, ""), "default \"quoted\"");
  EXPECT_EQ(Read(service, "Empty"), "");
  EXPECT_EQ(Read(service, "Start"), "(missing)");   // not a text value
  EXPECT_EQ(Read(service, "Binary"), "(missing)");
  EXPECT_EQ(Read(service, "Nothing"), "(missing)");
  // Case is ignored for Cyrillic letters too, which folding ASCII letters alone would miss.
  EXPECT_EQ(Read("SOFTWARE\\Uninstall\\FIREBIRD 2.0 ДЛЯ по гк \"НОРВИК\"", "имя"), "Значение");
  // Lookups see HKEY_LOCAL_MACHINE alone, so a key under HKEY_CURRENT_USER does not exist for
  // them.
  EXPECT_EQ(Read("Software\\Other", "Secret"), "(no key)");
}

TEST_F(PosixRegistryTest, ParentsOfAKeyExistAndOthersDoNot) {
  // One section, for the deepest key; its parents exist without sections of their own.
  Write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Fb]\n");
  EXPECT_TRUE(registry_.KeyExists("SYSTEM"));
  EXPECT_TRUE(registry_.KeyExists("\\SYSTEM\\CurrentControlSet\\"));
  EXPECT_TRUE(registry_.KeyExists("SYSTEM\\CurrentControlSet\\Services\\FB"));
  // One name a letter too long and one a letter too short: a plain prefix comparison would accept
  // the shorter one.
  EXPECT_FALSE(registry_.KeyExists("SYSTEM\\CurrentControlSet\\Services\\Fbx"));
  EXPECT_FALSE(registry_.KeyExists("SYSTEM\\CurrentControlSet\\Services\\F"));
  // The parent opens but holds no values, hence "(missing)" and not "(no key)".
  EXPECT_EQ(Read("SYSTEM\\CurrentControlSet", "x"), "(missing)");
}

TEST_F(PosixRegistryTest, AMissingFileIsAnEmptyRegistry) {
  EXPECT_FALSE(registry_.KeyExists("SYSTEM\\CurrentControlSet\\Services\\NorvikFireXBirdServer"));
  EXPECT_EQ(registry_.OpenKeyReadOnly("SOFTWARE"), kNoHandle);
}

TEST_F(PosixRegistryTest, ChangesOfTheFileCountAtOnce) {
  Write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"1\"\n");
  EXPECT_EQ(Read("A", "v"), "1");
  // The new text is as long as the old one and follows at once, so neither the file's size nor a
  // coarse time stamp would give the change away.
  Write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"2\"\n");
  EXPECT_EQ(Read("A", "v"), "2");
}

TEST_F(PosixRegistryTest, AMalformedFileNamesTheFileAndTheLine) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"Windows Registry Editor Version 5.00\n", 1},
      {"REGEDIT4\n\"v\"=\"outside a section\"\n", 2},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n", 2},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"unterminated\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"bad \\escape\"\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\n\"v\"=\"x\" trailing\n", 4},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\" \"x\"\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=dword:xyz\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\nv=\"x\"\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=unknown\n", 3},
      {"REGEDIT4\n[-HKEY_LOCAL_MACHINE\\A]\n", 2},
  };
  for (const Case& c : cases) {
    const std::string message = ParseError(c.text);
    EXPECT_NE(message.find(file_), std::string::npos) << c.text << " -> " << message;
    EXPECT_NE(message.find("строка " + std::to_string(c.line)), std::string::npos)
        << c.text << " -> " << message;
  }
}

TEST_F(PosixRegistryTest, TheFileComesFromTheEnvironmentOrTheDocumentedDefault) {
  // Cleared first, so that a value set outside the test cannot decide the default check.
  unsetenv("VELMORA_REGISTRY_FILE");
  EXPECT_EQ(PosixRegistry::ConfiguredFilePath(), "/etc/opt/QPX/registry.reg");
  setenv("VELMORA_REGISTRY_FILE", file_.c_str(), 1);
  EXPECT_EQ(PosixRegistry::ConfiguredFilePath(), file_);
  unsetenv("VELMORA_REGISTRY_FILE");
}

}  // namespace
}  // namespace updater::platform
