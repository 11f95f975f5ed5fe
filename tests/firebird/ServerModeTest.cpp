// The server's mode: the names Firebird takes for it, the setting in a
// configuration text, and which source wins.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/sim/SimMachine.h"
#include "server/ServerMode.h"

namespace updater {
namespace {

// Checks how a mode name is normalised, how the setting is picked out of configuration text, and
// how FindServerMode chooses its source. The fixture writes a firebird.conf into the simulated
// machine's folder for that last part. A server's report is taken first, then the file. When
// neither gives a usable mode, the mode stays empty and the accompanying text says why.
TEST(ServerMode, TheNamesFirebirdTakesForEachMode) {
  const std::pair<const char*, const char*> cases[] = {
      {"Super", "Super"},
      {"super", "Super"},
      {"ThreadedDedicated", "Super"},
      {"SuperClassic", "SuperClassic"},
      {" threadedshared ", "SuperClassic"},
      {"Classic", "Classic"},
      {"MULTIPROCESS", "Classic"},
      {"Supper", ""},
      {"", ""},
  };
  for (const auto& [value, name] : cases) EXPECT_EQ(ServerModeName(value), name) << value;
}

TEST(ServerMode, TheLastUncommentedSettingCounts) {
  // No value means that the text sets no mode. A value found is returned as written, so
  // "ThreadedShared" is not turned into "SuperClassic" here; only blanks, the line end and a
  // trailing comment are cut off.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"#ServerMode = Super\n", std::nullopt},
      {"# ServerMode = Classic\nRemoteServicePort = 3051\n", std::nullopt},
      {"ServerMode = SuperClassic\n", "SuperClassic"},
      {"servermode=Classic", "Classic"},
      {"ServerMode = Super # the default\r\n", "Super"},
      {"ServerMode = Super\nServerMode = Classic\n", "Classic"},
      {"ServerModeX = Classic\n", std::nullopt},
      {"  ServerMode\t=\tThreadedShared  \n", "ThreadedShared"},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ServerModeSetting(text), value) << text;
}

class FindServerModeTest : public ::testing::Test {
 protected:
  // The closing slash is needed because the file name is appended directly to RootPath.
  FindServerModeTest() { server_.RootPath = machine_.PathIn("") + "/"; }

  void WriteConfiguration(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // FindServerMode reads it.
    std::ofstream(server_.RootPath + "firebird.conf") << text;
  }

  platform::sim::SimMachine machine_;
  TFBServParams server_;
};

TEST_F(FindServerModeTest, TheServersReportWinsOverItsFolder) {
  // The file names a different mode, so "SuperClassic" below can only come from the report.
  WriteConfiguration("ServerMode = Classic\n");
  const ServerModeFinding found = FindServerMode(
      machine_.env(), server_, ReportedServerMode{"SuperClassic", "/etc/firebird/4.0/firebird.conf"});
  EXPECT_EQ(found.mode, "SuperClassic");
  EXPECT_EQ(ServerModeText(found),
            "SuperClassic, as the server reports it (RDB$CONFIG, from "
            "/etc/firebird/4.0/firebird.conf)");
  EXPECT_EQ(ServerModeText(FindServerMode(machine_.env(), server_, ReportedServerMode{"Super", ""})),
            "Super, as the server reports it (RDB$CONFIG, Firebird's default)");
  // An unrecognised report does not fall back to the file: the mode stays empty although the file
  // says Classic.
  const ServerModeFinding odd = FindServerMode(machine_.env(), server_, ReportedServerMode{"Hybrid", ""});
  EXPECT_EQ(odd.mode, "");
  EXPECT_EQ(ServerModeText(odd), "not known: the server reports \"Hybrid\", not a mode Firebird names");
}

TEST_F(FindServerModeTest, WithoutAReportTheConfigurationInTheServersFolderTells) {
  const std::string file = server_.RootPath + "firebird.conf";
  struct Case {
    const char* configuration;  // nullptr: no file
    const char* mode;
    std::string source;
  };
  const Case cases[] = {
      {"ServerMode = Classic\n", "Classic", "from ServerMode in " + file},
      {"#ServerMode = Super\n", "Super", "Firebird's default: " + file + " sets no ServerMode"},
      {"ServerMode = Hybrid\n", "", "ServerMode \"Hybrid\" in " + file + " is not a mode Firebird names"},
      {nullptr, "", "cannot read " + file},
  };
  for (const Case& c : cases) {
    // Without this the last case would read the file written by the case before it. On the first
    // pass there is nothing to remove, and the result is ignored.
    std::remove(file.c_str());
    if (c.configuration) WriteConfiguration(c.configuration);
    const ServerModeFinding found = FindServerMode(machine_.env(), server_, std::nullopt);
    EXPECT_EQ(found.mode, c.mode) << c.source;
    EXPECT_EQ(found.source, c.source);
  }
  // An empty folder gets its own message, distinct from that for a file that cannot be read.
  server_.RootPath.clear();
  EXPECT_EQ(ServerModeText(FindServerMode(machine_.env(), server_, std::nullopt)),
            "not known: the service's command line names no server folder with its firebird.conf");
}

}  // namespace
}  // namespace updater
