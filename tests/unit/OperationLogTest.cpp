/*
 * Checks the operation log from its date texts and line splitting up to the files it writes.
 * Constructing a log creates an empty file, named after the current time, in a Logs folder beside
 * the executable. Saving an entry then sends the time stamp and the split lines to the pane and
 * appends the unsplit message to the file, in that order. The simulated clock moves only when a
 * test moves it, so names, stamps and bytes can be compared exactly. Failures to create or append
 * surface as LogIoError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Text.h"
#include "log/LogIoError.h"
#include "log/OperationLog.h"
#include "platform/TimeText.h"
#include "platform/sim/SimMachine.h"

namespace updater {
namespace {

using platform::sim::SimMachine;

// Keeps the lines in the order they arrive. The log writes to this very object, so a pane has to
// outlive the log built on it.
class RecordingPane : public LogPane {
 public:
  void AddLine(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// A machine started on 5 March 2024 at 09:07:03, Russian regional formats.
class OperationLogTest : public ::testing::Test {
 protected:
  // The read is checked here so that an unreadable file is reported and does not pass for an empty
  // one.
  std::string FileText(const OperationLog& log) {
    std::string bytes;
    EXPECT_TRUE(machine_.env().files.ReadFile(log.FilePath(), bytes));
    return bytes;
  }

  SimMachine machine_;
  RecordingPane pane_;
};

// Longer numbers lose their leading digits and short ones are padded: 2024 gives "24", 100 gives
// "00" and 7 gives "07".
TEST(TwoDigitText, KeepsTheLastTwoDigits) {
  struct Case {
    int number;
    const char* expected;
  };
  for (const Case& c : {Case{7, "07"}, Case{0, "00"}, Case{12, "12"}, Case{2024, "24"}, Case{99, "99"},
                        Case{100, "00"}, Case{1999, "99"}}) {
    EXPECT_EQ(platform::TwoDigitText(c.number), c.expected) << c.number;
  }
}

// In these patterns mm is the month and nn the minute, so 5 March 9:07 gives 03 and 07. Text that
// holds no doubled field letters is copied as it stands, even the single m in "Tmp$-x".
TEST(TimeText, FixedPatternsWhateverTheRegion) {
  const platform::LocalTime time{2024, 3, 5, 9, 7, 3, 0};
  EXPECT_EQ(platform::TimeText(time, "dd.mm.yyyy hh:nn:ss"), "05.03.2024 09:07:03");
  EXPECT_EQ(platform::TimeText(time, "ddmmyyhhnnss"), "050324090703");
  EXPECT_EQ(platform::TimeText(time, "Tmp$-x"), "Tmp$-x");
}

// Milliseconds are dropped, not rounded: 23:59:59.999 stays 235959. The century is lost as well,
// so the year 2100 is written as 00.
TEST(LogFileName, UsesTwoDigitFormsWhateverTheRegion) {
  EXPECT_EQ(LogFileName({2024, 3, 5, 9, 7, 3, 0}), "050324-090703_Updater.log");
  EXPECT_EQ(LogFileName({1999, 12, 31, 23, 59, 59, 999}), "311299-235959_Updater.log");
  EXPECT_EQ(LogFileName({2100, 1, 1, 0, 0, 0, 0}), "010100-000000_Updater.log");
}

// CR LF counts as one break, but LF CR as two with an empty line between them. A break at the very
// end closes the last line without opening another: "a\r" gives one line and "a\r\r" gives two,
// the second empty. An empty message still gives one empty line, so it is not lost.
TEST(SplitLogLines, BreaksAtEveryKindOfLineEnd) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string message;
    Lines lines;
  };
  for (const Case& c :
       {Case{"one", {"one"}}, Case{"one\rtwo\rthree", {"one", "two", "three"}}, Case{"a\r\nb", {"a", "b"}},
        Case{"a\nb", {"a", "b"}}, Case{"a\n\rb", {"a", "", "b"}}, Case{"a\r\rb", {"a", "", "b"}},
        Case{"a\r", {"a"}}, Case{"a\r\n", {"a"}}, Case{"a\r\r", {"a", ""}}, Case{"\rb", {"", "b"}},
        Case{"", {""}}}) {
    EXPECT_EQ(SplitLogLines(c.message), c.lines) << c.message;
  }
}

TEST_F(OperationLogTest, CreatesAnEmptyFileInLogsBesideTheExecutable) {
  // The folder has to be set before the log is built, because the constructor works out the path
  // and creates the file at once.
  machine_.folders().SetExecutableFolder(machine_.PathIn("Velmora updater/Обновление"));
  OperationLog log(machine_.env(), pane_);
  EXPECT_EQ(log.FilePath(), machine_.PathIn("Velmora updater/Обновление/Logs/050324-090703_Updater.log"));
  EXPECT_EQ(FileText(log), "");
  EXPECT_TRUE(pane_.lines.empty());
}

TEST_F(OperationLogTest, EntriesAreByteExact) {
  OperationLog log(machine_.env(), pane_);
  log.SaveExceptionToLog("Начало обновления");
  // 61 seconds take the clock from 9:07:03 to 9:08:04, so the second stamp shows that the time is
  // read anew for each entry. The hour has no leading zero here, unlike in the file name.
  machine_.clock().Sleep(61000);
  log.SaveExceptionToLog("Done");
  // The file is in the ANSI code page: the same bytes on Linux, Windows-1251
  // on Windows.
  EXPECT_EQ(FileText(log), ToAnsiCodePage("\r05.03.2024 - 9:07:03: Начало обновления\r\n"
                                          "\r05.03.2024 - 9:08:04: Done\r\n"));
  EXPECT_EQ(pane_.lines, std::vector<std::string>(
                             {"05.03.2024 - 9:07:03: Начало обновления", "05.03.2024 - 9:08:04: Done"}));
}

// The pane gets one line per break, with a tab before each continuation and nothing for the
// closing CR. The file keeps the message's own breaks, so that closing CR stands directly before
// the CR LF that ends the entry.
TEST_F(OperationLogTest, SeveralLinesAreIndentedInThePaneOnly) {
  OperationLog log(machine_.env(), pane_);
  log.SaveExceptionToLog("Exception Message: one\rException Message: two\r\nthree\r");
  EXPECT_EQ(pane_.lines, std::vector<std::string>({"05.03.2024 - 9:07:03: Exception Message: one",
                                                   "\tException Message: two", "\tthree"}));
  EXPECT_EQ(FileText(log),
            "\r05.03.2024 - 9:07:03: Exception Message: one\rException Message: two\r\nthree\r\r\n");
}

// The stamp turns 21:05:09 into 09:05:09 PM as the formats ask, while the file name keeps its
// fixed 24-hour digits.
TEST_F(OperationLogTest, TimeStampFollowsTheRegionalFormats) {
  machine_.clock().SetFormats("yyyy-MM-dd", "hh:mm:ss tt");
  machine_.clock().SetNow({2024, 11, 30, 21, 5, 9, 0});
  OperationLog log(machine_.env(), pane_);
  EXPECT_EQ(log.TimeStamp(), "2024-11-30 - 09:05:09 PM: ");
  EXPECT_EQ(std::filesystem::path(log.FilePath()).filename().string(), "301124-210509_Updater.log");
}

// The clock has not moved, so both logs arrive at the same name. Creating the second truncates the
// file, and the first entry is gone.
TEST_F(OperationLogTest, SecondStartInTheSameSecondEmptiesTheFile) {
  OperationLog first(machine_.env(), pane_);
  first.SaveExceptionToLog("first start");
  OperationLog second(machine_.env(), pane_);
  EXPECT_EQ(second.FilePath(), first.FilePath());
  EXPECT_EQ(FileText(second), "");
}

TEST_F(OperationLogTest, CreationFailuresNameThePath) {
  struct Case {
    const char* name;
    const char* failingCall;
    const char* expected;
  };
  for (const Case& c : {Case{"folder", "CreateFolderTree", "Не удалось создать папку журнала"},
                        Case{"file", "WriteFile", "Не удалось создать файл журнала"}}) {
    SCOPED_TRACE(c.name);
    // Each case has a machine of its own, since a FailEvery rule would otherwise stay in force for
    // the next one.
    SimMachine machine;
    machine.faults().FailEvery(c.failingCall);
    try {
      OperationLog log(machine.env(), pane_);
      ADD_FAILURE() << "no error";
    } catch (const LogIoError& error) {
      EXPECT_NE(error.Message().find(c.expected), std::string::npos) << error.Message();
      EXPECT_NE(error.Message().find(machine.PathIn("Logs")), std::string::npos);
    }
  }
}

// A plain file already holds the name Logs, so the folder cannot be created and the constructor
// raises.
TEST_F(OperationLogTest, ExecutableFolderBlockedByAFileFails) {
  ASSERT_TRUE(machine_.env().files.WriteFile(machine_.PathIn("Logs"), "not a folder"));
  EXPECT_THROW(OperationLog(machine_.env(), pane_), LogIoError);
}

TEST_F(OperationLogTest, AnUnknownExecutableFolderFailsInsteadOfLoggingAtTheRoot) {
  machine_.folders().SetExecutableFolder("");
  try {
    OperationLog log(machine_.env(), pane_);
    ADD_FAILURE() << "the log went to " << log.FilePath();
  } catch (const LogIoError& error) {
    EXPECT_NE(error.Message().find("Не удалось определить папку программы"), std::string::npos)
        << error.Message();
  }
}

TEST_F(OperationLogTest, AppendFailureRaisesAfterThePaneLines) {
  struct Case {
    const char* name;
    // Applied after the log has been constructed, because creation must succeed for the append to
    // be the step that fails.
    std::function<void(SimMachine&, const OperationLog&)> breakLog;
  };
  for (const Case& c : {
           Case{"append fails",
                [](SimMachine&m, const OperationLog&) { m.faults().FailEvery("AppendFile"); }},
           Case{"file held by another program",
                [](SimMachine&m, const OperationLog&log) { m.files().HoldOpen(log.FilePath()); }},
           Case{"file removed",
                [](SimMachine&m, const OperationLog&log) {
                  // Inside a lambda a failed ASSERT leaves only the lambda; the test itself would
                  // carry on.
                  ASSERT_TRUE(m.env().files.DeleteFile(log.FilePath()));
                }},
           Case{"folder removed",
                [](SimMachine&, const OperationLog&log) {
                  // Removes the real folder directly, without going through the simulated file
                  // calls.
                  std::filesystem::remove_all(std::filesystem::path(log.FilePath()).parent_path());
                }},
       }) {
    SCOPED_TRACE(c.name);
    SimMachine machine;
    RecordingPane pane;
    OperationLog log(machine.env(), pane);
    c.breakLog(machine, log);
    try {
      log.SaveExceptionToLog("step\rdetail");
      ADD_FAILURE() << "no error";
    } catch (const LogIoError& error) {
      EXPECT_NE(error.Message().find(log.FilePath()), std::string::npos);
    }
    // Both lines are in the pane although saving raised, so a broken file does not hide the entry
    // from the pane. Appending before showing the lines would fail here.
    EXPECT_EQ(pane.lines, std::vector<std::string>({"05.03.2024 - 9:07:03: step", "\tdetail"}));
  }
}

}  // namespace
}  // namespace updater
