// Detection of the Firebird server from a registry file, as the Linux
// platform reads it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/Errors.h"
#include "platform/posix/registry/PosixRegistry.h"
#include "platform/sim/SimMachine.h"
#include "server/uFbService.h"

namespace updater {
namespace {

// The keys are written with their square brackets, as section headers of the registry file, so a
// test can build a body by joining a key and its value lines.
constexpr const char* kOwnKey =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NorvikFireXBirdServer]";
constexpr const char* kInstallerKey =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Firebird 2.0 "
    "для ПО ГК \"Норвик\"]";
constexpr const char* kStandardKey =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FirebirdServerDefaultInstance]";
constexpr const char* kUnknownKind = "Тип сервера FB определить не удалось.";
constexpr const char* kDamaged =
    "Сервис FireBird поврежден или не адаптирован для ПО ГК \"Норвик\". Обновление прервано.";

// A registry value line: the text with \ and " escaped.
std::string ImagePath(const std::string& commandLine) {
  std::string escaped;
  for (char c : commandLine) {
    // Both characters have a meaning inside a quoted registry value, so a\b becomes a\\b and a
    // quote becomes \". Leaving this out would end the value early at the first quote of a quoted
    // command line.
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return "\"ImagePath\"=\"" + escaped + "\"";
}

// Joins a registry read from a real file with the simulated machine for everything else. The order
// of the members matters: machine_ supplies the file's path, the path is given to registry_, and
// env_ is built from both, so machine_ has to be declared first.
class DetectServerTest : public ::testing::Test {
 protected:
  DetectServerTest()
      : registryFile_(machine_.PathIn("registry.reg")), registry_(registryFile_), env_{machine_.services(),
                                                                                       registry_,
                                                                                       machine_.processes(),
                                                                                       machine_.files(),
                                                                                       machine_.clock(),
                                                                                       machine_.libraries(),
                                                                                       machine_.resources(),
                                                                                       machine_.folders()} {
    // The closing slash is part of the expected RootPath, and the tests append "bin/..." straight
    // to it.
    serverRoot_ = machine_.PathIn("Firebird") + "/";
    // The folder has to be there on disk, since an own server whose folder is missing is reported
    // as damaged.
    std::filesystem::create_directories(serverRoot_ + "bin");
  }

  void WriteRegistry(const std::string& body) {
    // The unnamed stream is flushed and closed at the end of this statement, so the detection that
    // follows reads the complete file. Opening it also empties the file, which lets a loop write
    // one case after another without remains of the last.
    std::ofstream(registryFile_) << "REGEDIT4\n\n" << body << "\n";
  }

  // Starts from fresh parameters on each call, so no case can pass on values left by an earlier
  // one.
  TFBServParams Detect(const TFbServerNames& names = LinuxServerNames()) {
    TFBServParams params;
    DetectFirebirdServer(env_, params, names);
    return params;
  }

  // Turns the outcome into text that can be compared directly. An exception of another type is not
  // caught and fails the test.
  std::string DetectError(const TFbServerNames& names = LinuxServerNames()) {
    try {
      Detect(names);
    } catch (const GeneralError& error) {
      return error.Message();
    }
    return "(no error)";
  }

  platform::sim::SimMachine machine_;
  std::string registryFile_;
  platform::PosixRegistry registry_;
  platform::Env env_;
  std::string serverRoot_;
};

TEST_F(DetectServerTest, OwnSuperServer) {
  WriteRegistry(std::string(kOwnKey) + "\n" + ImagePath(serverRoot_ + "bin/fbsrvvlmr -p 3051"));
  const TFBServParams params = Detect();
  EXPECT_EQ(params.ServerKind, "SUPER");
  EXPECT_EQ(params.ExeName, "fbsrvvlmr");
  EXPECT_EQ(params.ServiceName, "NorvikFireXBirdServer");
  EXPECT_EQ(params.RootPath, serverRoot_);
  EXPECT_EQ(params.ConnectionPrefix, "localhost/3051:");
}

TEST_F(DetectServerTest, OwnClassicServerTakesThePortOfTheCommandLine) {
  // The executable is written in upper case, yet the expected name is in lower case: the
  // comparison ignores case and the result carries the known spelling instead of the one in the
  // command line. The port ends at the blank, so "-i" does not become part of it.
  WriteRegistry(std::string(kOwnKey) + "\n" + ImagePath(serverRoot_ + "bin/FB_INET_SRVVLMR -p 3052 -i"));
  const TFBServParams params = Detect();
  EXPECT_EQ(params.ServerKind, "CLASSIC");
  EXPECT_EQ(params.ExeName, "fb_inet_srvvlmr");
  EXPECT_EQ(params.RootPath, serverRoot_);
  EXPECT_EQ(params.ConnectionPrefix, "localhost/3052:");
}

TEST_F(DetectServerTest, QuotedCommandLineGivesTheFolderWithoutQuotes) {
  // The inner quotes surround the whole command line. The leading one must not end up in RootPath,
  // and the trailing one must not hide the executable name.
  WriteRegistry(std::string(kOwnKey) + "\n" + ImagePath("\"" + serverRoot_ + "bin/fbsrvvlmr\""));
  EXPECT_EQ(Detect().RootPath, serverRoot_);
}

// Once the own service key is present it decides the outcome alone. The installer key and a valid
// standard server are registered in each round, and still no case falls back to them.
TEST_F(DetectServerTest, OwnServiceFailures) {
  struct Case {
    std::string commandLine;
    const char* message;
  };
  const Case cases[] = {
      // Naming no own executable, although a standard server is registered too.
      {serverRoot_ + "bin/fbserver", kUnknownKind},
      {"", kUnknownKind},
      {machine_.PathIn("Missing") + "/bin/fbsrvvlmr", kDamaged},
      {serverRoot_ + "BIN/fbsrvvlmr", kDamaged},  // the marker is matched in lower case only
  };
  for (const Case& c : cases) {
    WriteRegistry(std::string(kOwnKey) + "\n" + ImagePath(c.commandLine) + "\n" + kInstallerKey + "\n" +
                  kStandardKey + "\n" + ImagePath(serverRoot_ + "bin/fbserver"));
    EXPECT_EQ(DetectError(), c.message) << c.commandLine;
  }
}

// The installer key opens this branch and the command line of the standard instance gives kind,
// executable and port. The service name is nevertheless that of the guardian, since that is the
// service to be stopped and started later.
TEST_F(DetectServerTest, InstallerBranchUsesTheStandardInstanceAndTheGuardian) {
  struct Case {
    std::string commandLine;
    const char* kind;
    const char* exe;
    const char* prefix;
    std::string root;
  };
  // The standard branch does not require the folder to exist.
  const Case cases[] = {
      {"D:\\Program Files\\Firebird\\bin\\fbserver.exe -a -p  3055", "SUPER", "FBSERVER.EXE",
       "localhost/3055:", "D:\\Program Files\\Firebird\\"},
      {"D:\\FB\\bin\\FB_INET_SERVER.EXE", "CLASSIC", "FB_INET_SERVER.EXE", "localhost/3051:", "D:\\FB\\"},
      {"D:\\FB\\BIN\\FBSERVER.EXE -p 3056", "SUPER", "FBSERVER.EXE", "localhost/3056:", ""},
  };
  for (const Case& c : cases) {
    WriteRegistry(std::string(kInstallerKey) + "\n" + kStandardKey + "\n" + ImagePath(c.commandLine));
    const TFBServParams params = Detect(WindowsServerNames());
    EXPECT_EQ(params.ServerKind, c.kind) << c.commandLine;
    EXPECT_EQ(params.ExeName, c.exe) << c.commandLine;
    EXPECT_EQ(params.ServiceName, "FirebirdGuardianDefaultInstance") << c.commandLine;
    EXPECT_EQ(params.ConnectionPrefix, c.prefix) << c.commandLine;
    EXPECT_EQ(params.RootPath, c.root) << c.commandLine;
  }
  // The guardian's own executable is not one of the server executables, so naming it here leaves
  // the kind unknown and raises an error.
  WriteRegistry(std::string(kInstallerKey) + "\n" + kStandardKey + "\n" +
                ImagePath("D:\\FB\\bin\\fbguard.exe"));
  EXPECT_EQ(DetectError(WindowsServerNames()), kUnknownKind);
}

// Firebird 3.0 and later on Linux: one binary, "firebird", for every
// mode, where Debian or Firebird's own packages put it.
TEST_F(DetectServerTest, TheLinuxStandardInstanceIsTheFirebirdBinary) {
  struct Case {
    const char* commandLine;
    const char* kind;
    const char* exe;
    const char* root;
  };
  // The folder marker needs the separator before "bin": "/usr/sbin/firebird" contains "bin/" but
  // gives an empty root. In the last row "firebird" is a folder name and must not make the classic
  // server a SUPER one.
  const Case cases[] = {
      {"/usr/sbin/firebird", "SUPER", "firebird", ""},
      {"/usr/lib/firebird/4.0/bin/firebird", "SUPER", "firebird", "/usr/lib/firebird/4.0/"},
      {"/opt/firebird/bin/fb_inet_server", "CLASSIC", "fb_inet_server", "/opt/firebird/"},
  };
  for (const Case& c : cases) {
    WriteRegistry(std::string(kInstallerKey) + "\n" + kStandardKey + "\n" + ImagePath(c.commandLine));
    const TFBServParams params = Detect();
    EXPECT_EQ(params.ServerKind, c.kind) << c.commandLine;
    EXPECT_EQ(params.ExeName, c.exe) << c.commandLine;
    EXPECT_EQ(params.RootPath, c.root) << c.commandLine;
    EXPECT_EQ(params.ServiceName, "FirebirdGuardianDefaultInstance") << c.commandLine;
    EXPECT_EQ(params.ConnectionPrefix, "localhost/3051:") << c.commandLine;
  }
}

// Neither the installer key alone nor the standard instance alone is enough; the branch needs
// both. A caller has to look at the empty ServerKind here, because no exception tells it that
// nothing was found.
TEST_F(DetectServerTest, NothingRecognisedLeavesTheKindEmptyWithoutError) {
  for (const std::string& body : {std::string(), std::string(kInstallerKey),
                                  std::string(kStandardKey) + "\n" + ImagePath("/opt/fb/bin/fbserver")}) {
    WriteRegistry(body);
    TFBServParams params;
    params.ServerKind = "SUPER";  // cleared by the detection
    // Marks a field the detection leaves as it was, so after an unsuccessful run the other fields
    // may still hold older values.
    params.ServiceName = "kept";
    DetectFirebirdServer(env_, params, LinuxServerNames());
    EXPECT_EQ(params.ServerKind, "") << body;
    EXPECT_EQ(params.ServiceName, "kept") << body;
  }
}

// The port is the text after "-p" and any blanks or tabs, up to the next blank. With no "-p", or
// nothing after it, 3051 is used. The text is not checked to be a number, as "abc" shows.
TEST_F(DetectServerTest, PortRule) {
  struct Case {
    const char* switches;
    const char* prefix;
  };
  const Case cases[] = {{" -p 3055", "localhost/3055:"},   {" -p     3057 -i", "localhost/3057:"},
                        {" -p \t3058", "localhost/3058:"}, {" -i", "localhost/3051:"},
                        {" -p", "localhost/3051:"},        {" -p abc", "localhost/abc:"}};
  for (const Case& c : cases) {
    WriteRegistry(std::string(kOwnKey) + "\n" + ImagePath(serverRoot_ + "bin/fbsrvvlmr" + c.switches));
    EXPECT_EQ(Detect().ConnectionPrefix, c.prefix) << c.switches;
  }
}

}  // namespace
}  // namespace updater
