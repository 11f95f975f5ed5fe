// The command line of velmora-update: what each accepted line means, and
// the lines refused as wrong usage (exit code 64), never echoing a
// password that was put where it does not belong.
#include <gtest/gtest.h>

#include "cli/Options.h"

namespace updater::cli {
namespace {

// One accepted line with what it must parse to. A line without --project expects "Velmora", and an
// empty folder means that none is kept.
struct Accepted {
  std::vector<std::string> arguments;
  Command command;
  std::string project;
  std::string folder;
};

TEST(Options, AcceptedLines) {
  // The folder may stand before or after the options. Repeating the same command is harmless,
  // while two different ones are refused in WrongUsage. With --help the folder is dropped: "x" is
  // given, yet "" is expected.
  const std::vector<Accepted> cases = {
      {{"/opt/QPX/Velmora"}, Command::Update, "Velmora", "/opt/QPX/Velmora"},
      {{"--project", "CORVESSA", "x"}, Command::Update, "CORVESSA", "x"},
      {{"x", "--project", "BRANTEL"}, Command::Update, "BRANTEL", "x"},
      {{"--check", "x"}, Command::Check, "Velmora", "x"},
      {{"--online", "x"}, Command::Online, "Velmora", "x"},
      {{"--recover", "x"}, Command::Recover, "Velmora", "x"},
      {{"--shutdown", "x"}, Command::Shutdown, "Velmora", "x"},
      {{"--start-service"}, Command::StartService, "Velmora", ""},
      {{"--stop-service"}, Command::StopService, "Velmora", ""},
      {{"--check", "--check", "x"}, Command::Check, "Velmora", "x"},
      {{"--version"}, Command::Version, "Velmora", ""},
      {{"--help", "x"}, Command::Help, "Velmora", ""},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Options options = ParseOptions(c.arguments);
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.project, c.project);
    EXPECT_EQ(options.programFolder, c.folder);
  }
}

TEST(Options, AnswersPasswordFileAndReport) {
  // The lone "-" must be taken as the value of --password-file, neither as an option nor as the
  // folder.
  const Options options = ParseOptions(
      {"--yes", "--users", "proceed", "--password-file", "-", "--report", "r.json", "x"});
  EXPECT_TRUE(options.yes);
  EXPECT_EQ(options.users, UsersAnswer::Proceed);
  EXPECT_EQ(options.passwordFile, "-");
  EXPECT_EQ(options.reportFile, "r.json");

  // An answer not given stays empty instead of becoming Stop, so the caller can tell silence from
  // a decision.
  const Options defaults = ParseOptions({"x"});
  EXPECT_FALSE(defaults.yes);
  EXPECT_FALSE(defaults.users.has_value()) << "unanswered: asked on a terminal, else stop";
  EXPECT_FALSE(defaults.passwordFile.has_value());
  EXPECT_EQ(ParseOptions({"--users", "stop", "x"}).users, UsersAnswer::Stop);
  EXPECT_FALSE(defaults.recovery.has_value()) << "unanswered: a whole installation is refused";
  EXPECT_EQ(ParseOptions({"--recover", "--restore-backup", "x"}).recovery, RecoveryAnswer::RestoreBackup);
  // The answer comes before --recover here, so whether the two belong together can only be judged
  // once the whole line is read; without --recover, WrongUsage expects a refusal.
  EXPECT_EQ(ParseOptions({"--keep-installed", "--recover", "x"}).recovery, RecoveryAnswer::KeepInstalled);
}

TEST(Options, WrongUsage) {
  // Project names are matched by case: "velmora" is refused though "Velmora" is the default. An
  // option that ends the line lacks its value, and --start-service takes no folder.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--check"},
      {"--online"},
      {"x", "y"},
      {"--check", "--online", "x"},
      {"--online", "--shutdown", "x"},
      {"--start-service", "x"},
      {"--project", "velmora", "x"},
      {"--project"},
      {"--users", "maybe", "x"},
      {"--users"},
      {"--password-file"},
      {"--report"},
      {"--frobnicate", "x"},
      {"--restore-backup", "x"},
      {"--recover", "--restore-backup", "--keep-installed", "x"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_THROW(ParseOptions(arguments), UsageError);
  }
}

TEST(Options, APasswordOnTheCommandLineIsRefusedWithoutRepeatingIt) {
  // The vector type is spelled out because a range-for cannot deduce it from nested braces. The
  // last line hides the password behind an unknown option, so the error may not quote the argument
  // whole.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--password", "s3cret", "x"},
        std::vector<std::string>{"--password=s3cret", "x"}, std::vector<std::string>{"--pw=s3cret", "x"}}) {
    SCOPED_TRACE(arguments[0]);
    try {
      ParseOptions(arguments);
      // Without this an accepted line would pass unnoticed, as the check on the message runs only
      // in the handler.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace updater::cli
