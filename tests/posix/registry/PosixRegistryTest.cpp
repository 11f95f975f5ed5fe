/*
 * Writes registry export files into a temporary folder and looks keys and values up through the
 * registry that reads them. Good files are checked through Read, which turns a lookup into one
 * comparable string. Files that must be turned down go through Refused, which opens a registry of
 * its own and captures the error output, since a refusal shows itself as absent keys and a
 * message, not as an exception. The fixture's folder has to be writable by root alone, or the
 * ownership rules would refuse the file before its text mattered.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Errors.h"
#include "platform/posix/registry/PosixRegistry.h"
#include "tests/support/TempFolder.h"

namespace updater::platform {
namespace {

class PosixRegistryTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so folder_ must stay before file_, and
  // file_ before registry_.
  PosixRegistryTest() : file_(folder_.In("registry.reg")), registry_(file_) {
    // Where only root may write, as the registry's place must be for root.
    std::filesystem::permissions(
        folder_.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                            std::filesystem::perms::others_exec);
  }

  void Write(const std::string& text) { folder_.Write("registry.reg", text); }

  // The value's text, "(missing)" or "(no key)".
  std::string Read(const std::string& key, const std::string& value) {
    // The key is opened anew for each value, so a change of the file between two calls can show.
    const Handle handle = registry_.OpenKeyReadOnly(key);
    if (handle == kNoHandle) return "(no key)";
    std::string text;
    const bool found = registry_.ReadText(handle, value, text);
    registry_.CloseKey(handle);
    return found ? text : "(missing)";
  }

  // What a refused file leaves: whether a key it holds was found, and what
  // went to the error output.
  struct Refusal {
    bool keyFound = false;
    std::string errorOutput;
  };
  Refusal Refused(const std::string& path = std::string()) {
    // A registry of its own keeps the result apart from anything registry_ has read or reported
    // before. Without a path it reads the fixture's file.
    PosixRegistry registry(path.empty() ? file_ : path);
    ::testing::internal::CaptureStderr();
    Refusal refusal;
    refusal.keyFound = registry.KeyExists("SOFTWARE");
    // The open stands on the left of || so that it runs even when KeyExists has found the key;
    // both lookups have to meet the refusal.
    refusal.keyFound = registry.OpenKeyReadOnly("SOFTWARE") != kNoHandle || refusal.keyFound;
    refusal.errorOutput = ::testing::internal::GetCapturedStderr();
    return refusal;
  }

  updater::testsupport::TempFolder folder_;
  std::string file_;
  PosixRegistry registry_;
};

TEST_F(PosixRegistryTest, ReadsValuesAsWindowsWouldShowThem) {
  // The sample starts with a UTF-8 byte order mark and has CRLF line ends, a comment, a blank line
  // and a hex value continued over a backslash, none of which may disturb the values around them.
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
  // The leading backslash is ignored and the letter case differs from the file's on purpose.
  const std::string service = "\\system\\currentcontrolset\\SERVICES\\norvikfirexbirdserver";
  EXPECT_EQ(Read(service, "imagepath"), "C:\\FB\\bin\\fbsrvvlmr.exe -p 3051");
  // The empty name asks for the key's default value, written as @ in the file.
  EXPECT_EQ(Read(service, ""), "default \"quoted\"");
  EXPECT_EQ(Read(service, "Empty"), "");
  EXPECT_EQ(Read(service, "Start"), "(missing)");  // not a text value
  EXPECT_EQ(Read(service, "Binary"), "(missing)");
  EXPECT_EQ(Read(service, "Nothing"), "(missing)");
  // Case is ignored for Cyrillic as well, so folding ASCII alone would fail here. Quotes within a
  // section name are plain characters.
  EXPECT_EQ(Read("SOFTWARE\\Uninstall\\FIREBIRD 2.0 ДЛЯ по гк \"НОРВИК\"", "имя"), "Значение");
  // The file has this key under HKEY_CURRENT_USER, and lookups cover HKEY_LOCAL_MACHINE alone.
  EXPECT_EQ(Read("Software\\Other", "Secret"), "(no key)");
}

TEST_F(PosixRegistryTest, ParentsOfAKeyExistAndOthersDoNot) {
  Write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Fb]\n");
  // The file has a section for the deepest key only; its parents exist because they lead to it.
  EXPECT_TRUE(registry_.KeyExists("SYSTEM"));
  EXPECT_TRUE(registry_.KeyExists("\\SYSTEM\\CurrentControlSet\\"));
  EXPECT_TRUE(registry_.KeyExists("SYSTEM\\CurrentControlSet\\Services\\FB"));
  EXPECT_FALSE(registry_.KeyExists("SYSTEM\\CurrentControlSet\\Services\\Fbx"));
  // Names are compared by whole components: F is a prefix of Fb but no key, and Fbx is none
  // either.
  EXPECT_FALSE(registry_.KeyExists("SYSTEM\\CurrentControlSet\\Services\\F"));
  // A parent known only through its child can be opened but has no values.
  EXPECT_EQ(Read("SYSTEM\\CurrentControlSet", "x"), "(missing)");
}

TEST_F(PosixRegistryTest, AMissingFileIsAnEmptyRegistry) {
  EXPECT_FALSE(registry_.KeyExists("SYSTEM\\CurrentControlSet\\Services\\NorvikFireXBirdServer"));
  EXPECT_EQ(registry_.OpenKeyReadOnly("SOFTWARE"), kNoHandle);
}

TEST_F(PosixRegistryTest, ChangesOfTheFileCountAtOnce) {
  Write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"1\"\n");
  EXPECT_EQ(Read("A", "v"), "1");
  // Both texts have the same length and may be written within the same second, so neither the size
  // nor a time in whole seconds would reveal the change.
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
    // Each ends in a key the lookup asks for, which the refusal hides.
    Write(std::string(c.text) + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n");
    Refusal refusal;
    // Callers get no exception for a bad file; the keys are just absent.
    EXPECT_NO_THROW(refusal = Refused()) << c.text;
    EXPECT_FALSE(refusal.keyFound) << c.text;
    const std::string& message = refusal.errorOutput;
    EXPECT_NE(message.find(file_), std::string::npos) << c.text << " -> " << message;
    EXPECT_NE(message.find("строка " + std::to_string(c.line)), std::string::npos)
        << c.text << " -> " << message;
    // Refused makes two lookups, yet the first line end must also be the last character, so the
    // message is one line, printed once.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "told once: " << message;
  }
}

TEST_F(PosixRegistryTest, ExpandableTextAsWindowsExportsItIsText) {
  // "/opt/QPX/Я b" and "x" in UTF-16LE; the first value goes on over lines.
  Write(
      "REGEDIT4\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Fb]\n"
      "\"ImagePath\"=hex(2):2f,00,6f,00,70,00,74,00,2f,00,51,00,50,00,58,00,\\\n"
      "  2f,00,2f,04,20,00,62,00,00,00\n"
      "\"Short\"=hex(2):78,00,00,00\n"
      "\"Empty\"=hex(2):\n"
      "\"Binary\"=hex:78,00,00,00\n");
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\Fb";
  EXPECT_EQ(Read(key, "ImagePath"), "/opt/QPX/Я b");
  EXPECT_EQ(Read(key, "Short"), "x");
  // No bytes at all, not even a terminator, still make a value that is present and empty.
  EXPECT_EQ(Read(key, "Empty"), "");
  // The same bytes as Short, but plain hex is binary data and does not count as text.
  EXPECT_EQ(Read(key, "Binary"), "(missing)");

  // Three bytes leave half a unit, 7g is no hex number, and 00,d8 is the high surrogate 0xD800
  // followed by 0x0041, which is no low surrogate.
  for (const char* broken : {"hex(2):78,00,00", "hex(2):7g,00", "hex(2):00,d8,41,00"}) {
    Write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"v\"=" + std::string(broken) + "\n");
    const Refusal refusal = Refused();
    EXPECT_FALSE(refusal.keyFound) << broken;
    EXPECT_NE(refusal.errorOutput.find("строка 3"), std::string::npos) << refusal.errorOutput;
  }
}

// The file names the command lines that a program running as root starts.
TEST_F(PosixRegistryTest, RunningAsRootOnlyAFileNobodyElseCanChangeCounts) {
  // The test also needs root to give files to another user.
  if (geteuid() != 0) GTEST_SKIP() << "the file is guarded for root only";
  namespace fs = std::filesystem;
  constexpr uid_t kNobody = 65534;
  const std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n";
  struct Case {
    const char* what;
    // A function and not a ready path, because the cases reuse the same names: each file must be
    // made after the loop has cleared the one before.
    std::function<std::string()> make;  // the path to read
    const char* reason;                 // empty: accepted
  };
  const auto inFolder = [&](const std::string& name, mode_t mode, uid_t owner) {
    const std::string folder = folder_.In(name);
    fs::create_directory(folder);
    // create_directory applies the umask, so chmod sets the exact mode. The file inside stays
    // root's, which leaves the folder as the one thing that can be wrong.
    chmod(folder.c_str(), mode);
    EXPECT_EQ(chown(folder.c_str(), owner, 0), 0);
    return folder_.Write(name + "/registry.reg", text);
  };
  const auto withMode = [&](mode_t mode) {
    const std::string file = folder_.Write("registry.reg", text);
    EXPECT_EQ(chmod(file.c_str(), mode), 0);
    return file;
  };
  // A case expects either acceptance or a part of the refusal message: the other owner's uid, or
  // the text that more than root may write. The sticky folder is accepted although all may write
  // to it, since the sticky bit keeps other users from renaming or deleting root's file.
  const Case cases[] = {
      {"root's file in root's folder", [&] { return folder_.Write("registry.reg", text); }, ""},
      {"another owner",
       [&] {
         const std::string file = folder_.Write("registry.reg", text);
         EXPECT_EQ(chown(file.c_str(), kNobody, 0), 0);
         return file;
       },
       "uid 65534"},
      {"group may write", [&] { return withMode(0664); }, "может писать не только root"},
      {"all may write", [&] { return withMode(0646); }, "может писать не только root"},
      {"a folder all may write", [&] { return inFolder("open", 0777, 0); }, "может писать не только root"},
      {"a folder of another owner", [&] { return inFolder("theirs", 0755, kNobody); }, "uid 65534"},
      {"a sticky folder all may write", [&] { return inFolder("sticky", 01777, 0); }, ""},
      {"a link to a file in a folder all may write",
       [&] {
         const std::string target = inFolder("open", 0777, 0);
         fs::create_directory(folder_.In("etc"));
         // The link lies in a folder only root writes, but its target does not, so a check of the
         // link's own folder alone would accept it.
         fs::create_symlink(target, folder_.In("etc/registry.reg"));
         return folder_.In("etc/registry.reg");
       },
       "может писать не только root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "open" serves two cases, and registry.reg could keep the owner or mode an earlier case gave
    // it, so everything is removed before each one.
    fs::remove_all(folder_.In("open"));
    fs::remove_all(folder_.In("theirs"));
    fs::remove_all(folder_.In("sticky"));
    fs::remove_all(folder_.In("etc"));
    fs::remove(file_);
    const std::string path = c.make();
    const Refusal refusal = Refused(path);
    if (std::string(c.reason).empty()) {
      EXPECT_TRUE(refusal.keyFound);
      EXPECT_EQ(refusal.errorOutput, "");
    } else {
      EXPECT_FALSE(refusal.keyFound);
      // The message names the path that was asked for; in the link's case that is the link.
      EXPECT_NE(refusal.errorOutput.find(path), std::string::npos) << refusal.errorOutput;
      EXPECT_NE(refusal.errorOutput.find(c.reason), std::string::npos) << refusal.errorOutput;
    }
  }
}

TEST_F(PosixRegistryTest, TheFileComesFromTheEnvironmentOrTheDocumentedDefault) {
  // The variable may be set where the tests run, so it is cleared before the default is checked.
  unsetenv("VELMORA_REGISTRY_FILE");
  EXPECT_EQ(PosixRegistry::ConfiguredFilePath(), "/etc/opt/QPX/registry.reg");
  // The same process then gets another answer, so the path must be looked up at each call and not
  // remembered from the first.
  setenv("VELMORA_REGISTRY_FILE", file_.c_str(), 1);
  EXPECT_EQ(PosixRegistry::ConfiguredFilePath(), file_);
  // The environment belongs to the whole process, and file_ is gone once this test ends.
  unsetenv("VELMORA_REGISTRY_FILE");
}

}  // namespace
}  // namespace updater::platform
