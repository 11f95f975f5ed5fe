// The console's progress line (redrawn in place, at most four times a
// second, never without a terminal), its texts, and the report's record of
// how long each long step took.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "cli/ConsoleHost.h"
#include "cli/ProgressLine.h"
#include "cli/RunReport.h"
#include "platform/sim/SimClock.h"

namespace updater::cli {
namespace {

class ProgressLineTest : public ::testing::Test {
 protected:
  ProgressLine Line(bool onTerminal) {
    return ProgressLine(onTerminal, clock_, [this](const std::string& text) { written_.push_back(text); });
  }

  platform::sim::SimClock clock_;
  std::vector<std::string> written_;
};

TEST_F(ProgressLineTest, RedrawnInPlaceAtMostFourTimesASecond) {
  ProgressLine line = Line(true);
  line.Show("backup 1%");
  line.Show("backup 2%");  // too soon: kept
  clock_.Sleep(249);
  line.Show("backup 3%");
  clock_.Sleep(1);
  line.Show("backup 4%");
  EXPECT_EQ(written_, (std::vector<std::string>{"\rbackup 1%\x1b[K", "\rbackup 4%\x1b[K"}));

  // Ten seconds of reports every 10 ms: about four drawings a second.
  written_.clear();
  for (int i = 0; i < 1000; ++i) {
    clock_.Sleep(10);
    line.Show("script " + std::to_string(i));
  }
  EXPECT_LE(written_.size(), 41u);
  EXPECT_GE(written_.size(), 39u);
}

TEST_F(ProgressLineTest, OtherOutputTakesItAwayAndTheNextStepStartsAtOnce) {
  ProgressLine line = Line(true);
  line.Show("backup 10%");
  line.Hide();
  line.Hide();              // not on the screen any more
  line.Show("backup 11%");  // within the quarter second: waits
  line.End();
  line.Show("script 0%");
  line.End();
  EXPECT_EQ(written_,
            (std::vector<std::string>{"\rbackup 10%\x1b[K", "\r\x1b[K", "\rscript 0%\x1b[K", "\r\x1b[K"}));
}

TEST_F(ProgressLineTest, NothingWithoutATerminal) {
  ProgressLine line = Line(false);
  line.Show("backup 1%");
  clock_.Sleep(1000);
  line.Show("backup 2%");
  line.Hide();
  line.End();
  EXPECT_TRUE(written_.empty());
}

TEST_F(ProgressLineTest, AWideLineIsCutSoThatItCannotWrap) {
  const std::string subject(100, 'X');
  ProgressLine line = Line(true);
  line.Show("script  ALTER TABLE " + subject);
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0], "\r" + ("script  ALTER TABLE " + subject).substr(0, 79) + "\x1b[K");
  // Cut between characters, never inside one.
  EXPECT_EQ(FitColumns("ТАБЛИЦА", 3), "ТАБ");
  EXPECT_EQ(FitColumns("ТАБ", 3), "ТАБ");
}

TEST(ProgressText, BytesForCopiesStatementsWithTheirDdlForTheScript) {
  // The C locale's decimal point, whatever the test's environment holds.
  std::setlocale(LC_ALL, "C");
  struct Case {
    ProgressPhase phase;
    std::uint64_t done, total;
    std::string subject, text;
  };
  const std::vector<Case> cases = {
      {ProgressPhase::Backup, 512u << 20, 1024u << 20, "", "backup  50%  512.0 of 1024.0 MB"},
      {ProgressPhase::BackupCheck, 3u << 20, 8u << 20, "", "backup check  37%  3.0 of 8.0 MB"},
      {ProgressPhase::Restore, 0, 3u << 20, "", "restore   0%  0.0 of 3.0 MB"},
      {ProgressPhase::Backup, 0, 0, "", "backup 100%  0.0 of 0.0 MB"},
      {ProgressPhase::Script, 7800, 21006, "ALTER TABLE CLIENTS",
       "script  37%  7800 of 21006 statements  ALTER TABLE CLIENTS"},
      {ProgressPhase::Script, 21006, 21006, "", "script 100%  21006 of 21006 statements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProgressText(c.phase, c.done, c.total, c.subject), c.text);
  }
}

TEST(RunReportJson, PhasesWithTheirSecondsAndAmounts) {
  RunReport report;
  report.phases = {{ProgressPhase::Backup, 8213, 1073741824},
                   {ProgressPhase::Script, 12345, 21006},
                   {ProgressPhase::Restore, 7000, 1073741824}};
  const std::string json = ReportJson(report);
  EXPECT_NE(json.find("  \"phases\": [\n"
                      "    {\"name\": \"backup\", \"seconds\": 8.213, \"bytes\": 1073741824},\n"
                      "    {\"name\": \"script\", \"seconds\": 12.345, \"statements\": 21006},\n"
                      "    {\"name\": \"restore\", \"seconds\": 7.000, \"bytes\": 1073741824}\n"
                      "  ],\n"),
            std::string::npos)
      << json;
  EXPECT_NE(ReportJson(RunReport{}).find("\"phases\": [],"), std::string::npos);
}

TEST(RunReportJson, SecondsKeepTheirDecimalPointInEveryLocale) {
  // A locale whose decimal mark is a comma, where the machine has one.
  if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma here";
  }
  RunReport report;
  report.phases = {{ProgressPhase::Script, 1500, 3}};
  const std::string json = ReportJson(report);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_NE(json.find("\"seconds\": 1.500"), std::string::npos) << json;
}

}  // namespace
}  // namespace updater::cli
