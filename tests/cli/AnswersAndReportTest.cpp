// How the console answers the engine's questions, the profile table, the
// free-space arithmetic of --check, the password file's line and the
// report's JSON texts.
#include <gtest/gtest.h>

#include "cli/ConsoleHost.h"
#include "cli/Password.h"
#include "cli/RunReport.h"
#include "update/ProfileTable.h"
#include "update/UpdateCheck.h"

namespace updater::cli {
namespace {

// The dialogs as the engine asks them: the confirmation (Enter: No) and a
// warning before the users are cut off (Enter: Yes).
DialogRequest Confirmation() {
  return {DialogKind::Information, "confirm",        {DialogButton::Yes, DialogButton::No},
          DialogButton::No,        DialogButton::No, DialogButton::No};
}
DialogRequest UsersWarning() {
  return {DialogKind::Warning, "users",          {DialogButton::Yes, DialogButton::No},
          DialogButton::Yes,   DialogButton::No, DialogButton::Yes};
}

// One dialog with the rules in force, and the button AnswerByRule must choose.
struct AnswerCase {
  const char* what;
  DialogRequest request;
  // In the rows below: whether --yes was given, the --users answer if there is one, and whether a
  // terminal can be asked.
  AnswerRules rules;
  std::optional<DialogButton> answer;  // nullopt: asked on the terminal
};

// An option that fits the dialog decides first, even when a terminal is there; without one the
// terminal is asked, and with neither the answer is No. The users warning gets No under --yes
// alone although its Enter button is Yes, so an unattended run does not cut users off unless
// --users proceed says so.
TEST(ConsoleAnswers, ByOptionTerminalOrRefusal) {
  const std::optional<UsersAnswer> none;
  const std::vector<AnswerCase> cases = {
      {"confirmation, --yes", Confirmation(), {true, none, false}, DialogButton::Yes},
      {"confirmation, no terminal", Confirmation(), {false, none, false}, DialogButton::No},
      {"confirmation, terminal", Confirmation(), {false, none, true}, std::nullopt},
      {"confirmation, --users proceed does not confirm",
       Confirmation(),
       {false, UsersAnswer::Proceed, false},
       DialogButton::No},
      {"warning, --users proceed", UsersWarning(), {true, UsersAnswer::Proceed, false}, DialogButton::Yes},
      {"warning, --users stop on a terminal",
       UsersWarning(),
       {true, UsersAnswer::Stop, true},
       DialogButton::No},
      {"warning, --yes does not cut users off", UsersWarning(), {true, none, false}, DialogButton::No},
      {"warning, terminal", UsersWarning(), {false, none, true}, std::nullopt},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<RuledAnswer> ruled = AnswerByRule(c.request, c.rules);
    // An assertion that ends the test, since the comparison below reads c.answer whenever a ruled
    // answer exists.
    ASSERT_EQ(ruled.has_value(), c.answer.has_value());
    if (ruled) {
      EXPECT_EQ(ruled->button, *c.answer);
      EXPECT_FALSE(ruled->reason.empty()) << "the console says why";
    }
  }
}

// An empty line takes the dialog's own Enter button, so the same input gives No for the
// confirmation and Yes for the warning. Letters and whole words count in either case; anything
// else yields nullopt, not a default.
TEST(ConsoleAnswers, TypedOnTheTerminal) {
  struct Typed {
    std::string line;
    DialogRequest request;
    std::optional<DialogButton> answer;
  };
  const std::vector<Typed> cases = {
      {"", Confirmation(), DialogButton::No},   {"", UsersWarning(), DialogButton::Yes},
      {"y", Confirmation(), DialogButton::Yes}, {"YES", Confirmation(), DialogButton::Yes},
      {"n", UsersWarning(), DialogButton::No},  {"No", UsersWarning(), DialogButton::No},
      {"ja", Confirmation(), std::nullopt},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypedAnswer(c.line, c.request), c.answer);
  }
}

// A lone "\r" and the pair "\r\n" each make one line break. The text ends in exactly one "\n": it
// is added after "c", but not doubled after "b\r".
TEST(ConsoleText, LineBreaksOfTheEngineBecomeConsoleLines) {
  EXPECT_EQ(ConsoleLines("a\rb\r\rc"), "a\nb\n\nc\n");
  EXPECT_EQ(ConsoleLines("a\r\nb\r"), "a\nb\n");
}

TEST(Profiles, FourProjectsWithThePlatformsClientLibrary) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Velmora", "Velmora"}, {"CORVESSA", "Corvessa"}, {"DUNMIRA", "Dunmira"}, {"BRANTEL", "Brantel"}};
  // The code is the exact lookup key, while the file names are built from the name, which may
  // differ from it in case.
  for (const auto& [code, name] : rows) {
    SCOPED_TRACE(code);
    const std::optional<ProjectEntry> profile = FindProject(code);
    // Ends the test when the code is unknown, before the profile is dereferenced.
    ASSERT_TRUE(profile);
    const ProfileValues values = ProfileValuesOf(*profile);
    EXPECT_EQ(values.ProjectCode, code);
    EXPECT_EQ(values.DatabaseFile, name + ".fdb");
    EXPECT_EQ(values.ClientExe, name + ".exe");
    EXPECT_EQ(values.FreeSpaceFactor, 2);
    EXPECT_EQ(values.ServerPrefix, "localhost/3051:");
#ifdef _WIN32
    EXPECT_EQ(values.ClientLibrary, "fbclient.dll");
#else
    EXPECT_EQ(values.ClientLibrary, "libfbclient.so.2");
#endif
  }
  // The first project's code is in mixed case, so its capitals find nothing; the next line tries a
  // project's name where its code is in capitals.
  EXPECT_FALSE(FindProject("VELMORA")) << "codes compare exactly";
  EXPECT_FALSE(FindProject("Corvessa"));
}

// Both sizes are cut to whole mebibytes before they are compared, which gives the results
// CheckFreeSize would reach. One byte less than 20 MiB free counts as 19 and fails against 10
// times 2. A database of one byte less than a mebibyte counts as 0, so even a full disk is enough.
TEST(CheckArithmetic, FreeSpaceInWholeMebibytes) {
  constexpr std::uint64_t MiB = 1 << 20;
  struct Case {
    std::uint64_t database, free;
    std::uint8_t factor;
    bool enough;
  };
  const std::vector<Case> cases = {
      {10 * MiB, 20 * MiB, 2, true},
      {10 * MiB, 20 * MiB - 1, 2, false},
      {10 * MiB + MiB - 1, 20 * MiB, 2, true},  // the part below a mebibyte is not counted
      {MiB - 1, 0, 2, true},
      {200 * MiB, 400 * MiB, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.database) + " " + std::to_string(c.free));
    EXPECT_EQ(EnoughFreeSpace(c.database, c.free, c.factor), c.enough);
  }
}

// The line stops before "\n" or "\r\n", neither of which may become part of the password. A file
// without a line end gives its whole text, and an empty one an empty password.
TEST(PasswordFile, FirstLineWithoutItsEnd) {
  EXPECT_EQ(FirstLine("masterkey\nsecond"), "masterkey");
  EXPECT_EQ(FirstLine("masterkey\r\n"), "masterkey");
  EXPECT_EQ(FirstLine("masterkey"), "masterkey");
  EXPECT_EQ(FirstLine(""), "");
}

TEST(RunReportJson, StringsAndTimes) {
  EXPECT_EQ(JsonString("a\"b\\c\rd\te\x01"), "\"a\\\"b\\\\c\\rd\\te\\u0001\"");
  EXPECT_EQ(JsonString("Обновление"), "\"Обновление\"");
  EXPECT_EQ(JsonTime(std::chrono::system_clock::from_time_t(0)), "1970-01-01T00:00:00Z");
}

// A step has only a start time, so its length comes from what follows: 104 - 101 gives 3 seconds
// for the first, and the end of the run, 110 - 104, gives 6 for the last. The second between the
// run's start at 100 and the first step belongs to no step.
TEST(RunReportJson, StepsLastUntilTheNextAndTheEnd) {
  RunReport report;
  report.command = "update";
  report.outcome = "updated";
  report.started = std::chrono::system_clock::from_time_t(100);
  report.steps = {{"first\rsecond line", std::chrono::system_clock::from_time_t(101)},
                  {"next", std::chrono::system_clock::from_time_t(104)}};
  report.ended = std::chrono::system_clock::from_time_t(110);
  const std::string json = ReportJson(report);
  // Only the text before the first "\r" names the step.
  EXPECT_NE(json.find("{\"step\": \"first\", \"seconds\": 3.000}"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"step\": \"next\", \"seconds\": 6.000}"), std::string::npos) << json;
  // A backup folder that was not set is still written, as null.
  EXPECT_NE(json.find("\"backupFolder\": null"), std::string::npos) << json;
}

// The typed outcome goes beside the outcome text, which deployment tools
// read as before; a command other than an update has none.
TEST(RunReportJson, ResultBesideTheOutcomeOfAnUpdate) {
  RunReport report;
  report.command = "update";
  report.outcome = "needs an administrator";
  report.result = "rolled-back-database-in-shutdown";
  // The search text spans both lines with their indentation, so it also fixes that the result
  // comes directly after the outcome.
  EXPECT_NE(ReportJson(report).find("  \"outcome\": \"needs an administrator\",\n"
                                    "  \"result\": \"rolled-back-database-in-shutdown\",\n"),
            std::string::npos)
      << ReportJson(report);
  report.command = "online";
  report.outcome = "done";
  // Without a result the key is left out altogether, unlike backupFolder with its null.
  report.result.reset();
  EXPECT_EQ(ReportJson(report).find("\"result\""), std::string::npos) << ReportJson(report);
}

}  // namespace
}  // namespace updater::cli
