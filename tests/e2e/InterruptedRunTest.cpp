// Updates through velmora-update on the real server that die: the process
// is killed with SIGKILL at the log line that begins a phase, and
// velmora-update --recover then has to leave the installation either as it
// was before the run or completely updated, online, with its journal
// closed, and ready for the next update. Each run pays the 15-second pauses
// of the service stop and start, so the kills follow each other on one
// installation: the run after a recovery is the next kill, and a whole
// update ends each chain.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/Isql.h"

namespace e2e {
namespace {

const std::string kPackage = SAMPLE_PACKAGE_FOLDER;
const std::string kScriptBegins = "Выполненяется скрипт синхронизации структуры проекта";
const std::string kStatementsDone = "Выполнено операторов: ";
const std::string kRestoreDone = "Завершено восстановление каталогов программы из резервной копии.";
const std::string kRestoring = "Восстановление каталогов программы из резервной копии ";
const std::string kNothingChanged = "Файлы программы прерванным запуском не изменялись.";

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// What the installation holds.
struct Installation {
  std::map<std::string, std::string> program;
  std::string database;
};

Installation ContentOf(const Workspace& work) {
  return {TreeContent(work.Program()), DatabaseFingerprint(work.Database())};
}

std::string Version(const Workspace& work) {
  return isql::Value(work.Database(), "select VERSIO || '.' || SUB_VERSIO from ATTRS");
}

// The journal's last record, "closed" once a run or a recovery ended it.
std::string LastJournalRecord(const Workspace& work) {
  std::istringstream lines(ReadFile(work.Journal()));
  std::string last;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) last = line;
  }
  return last.substr(0, last.find('\t'));
}

// Where a run is killed: after each of lines in turn (the last one is the
// moment), and what the recovery has to do then.
struct KillPoint {
  const char* name;
  std::vector<std::string> lines;
  bool restores;        // live files may have changed: restored from the backup
  bool serviceStopped;  // the dead run left the server stopped
  // The journal record the kill waits for after the lines, when the
  // moment lies between a line and the work it announces.
  const char* journalRecord = nullptr;
};

// Starts an update, kills it at the point, checks that nothing may run on
// the installation before the recovery, recovers, and checks the result:
// the installation holds expected, is online, its journal is closed.
void KillAndRecover(const Workspace& work, const KillPoint& point, const Installation& expected) {
  SCOPED_TRACE(point.name);
  {
    StartedRun run(work, {"--yes", "--users", "proceed", work.Installation()});
    for (const std::string& line : point.lines) {
      ASSERT_TRUE(run.WaitForLine(line)) << "no line \"" << line << "\" in:\n" << run.Output();
    }
    if (point.journalRecord) {
      for (int tries = 0; tries < 100000 && LastJournalRecord(work) != point.journalRecord; ++tries) {
      }
      ASSERT_EQ(LastJournalRecord(work), point.journalRecord) << run.Output();
    }
    run.Kill();
  }
  ASSERT_NE(LastJournalRecord(work), "closed") << "a killed run's journal stays open";

  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"--yes", work.Installation()},
        std::vector<std::string>{"--online", work.Installation()}}) {
    const Outcome run = work.Run(refused);
    EXPECT_EQ(run.exitCode, 3) << refused[0] << "\n" << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "velmora-update --recover")) << run.err;
  }

  const Outcome recover = work.Run({"--recover", work.Installation()});
  ASSERT_EQ(recover.exitCode, 0) << recover.out << recover.err;
  EXPECT_TRUE(Contains(recover.out, "Обнаружен прерванный запуск программы обновления.")) << recover.out;
  EXPECT_TRUE(Contains(recover.out, point.restores ? kRestoring : kNothingChanged)) << recover.out;
  // A restore first frees the database file: the service is stopped and
  // started again, since the server may still work for the dead run.
  EXPECT_EQ(Contains(recover.out, "Служба FireBird запущена."), point.serviceStopped || point.restores)
      << recover.out;
  EXPECT_EQ(LastJournalRecord(work), "closed");
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  const Installation after = ContentOf(work);
  EXPECT_EQ(after.database, expected.database);
  EXPECT_TRUE(after.program == expected.program) << "Program differs from what it should hold";

  // A second recovery finds nothing to do.
  const Outcome again = work.Run({"--recover", work.Installation()});
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_TRUE(Contains(again.out, "Прерванных запусков программы обновления не обнаружено.")) << again.out;
}

void ExpectPackageClientFiles(const Workspace& work) {
  EXPECT_EQ(ReadFile(work.Program() + "/Velmora.exe"), ReadFile(kPackage + "/Velmora.exe"));
  EXPECT_EQ(ReadFile(work.Program() + "/Velmora.chm"), ReadFile(kPackage + "/Velmora.chm"));
}

// A failed test must not leave the shared server stopped.
class InterruptedRun : public testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) work_.Run({"--start-service"});
  }
  const Workspace work_{Parts::Both};
};

// Every kill here lands before the update is installed: the recovery
// leaves the 7.1 installation as it was, and the next update completes.
TEST_F(InterruptedRun, KilledBeforeTheInstallationEndsTheInstallationIsAsBefore) {
  const Installation before = ContentOf(work_);
  const KillPoint points[] = {
      {"service stopped", {"Служба FireBird остановлена."}, false, true},
      {"backup under way", {"Создание резервной копии программы"}, false, false},
      {"script just begun", {kScriptBegins}, true, false, "script-started"},
      {"script running", {kScriptBegins, kStatementsDone}, true, false},
      {"client files being copied",
       {"Выполняется копирование и замена файлов и каталогов клиентского приложения"},
       true,
       false},
  };
  for (const KillPoint& point : points) {
    KillAndRecover(work_, point, before);
    if (HasFatalFailure()) return;
  }

  const Outcome update = work_.Run({"--yes", work_.Installation()});
  ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
  EXPECT_EQ(Version(work_), "8.0");
  EXPECT_EQ(ShutdownMode(work_.Database()), "0");
  ExpectPackageClientFiles(work_);
  EXPECT_EQ(LastJournalRecord(work_), "closed");
}

// A kill after the installation leaves the update complete; a kill after
// the rollback of the next run (the package's gate refuses 8.0) leaves the
// updated installation as it was. The following update stops at the gate
// again and rolls back.
TEST_F(InterruptedRun, KilledAfterTheInstallationOrTheRestoreTheRunIsClosed) {
  const auto clientBefore = TreeContent(work_.Program());
  {
    SCOPED_TRACE("installed");
    StartedRun run(work_, {"--yes", work_.Installation()});
    for (const std::string& line : {kScriptBegins, std::string("Временная папка \"")}) {
      ASSERT_TRUE(run.WaitForLine(line)) << "no line \"" << line << "\" in:\n" << run.Output();
    }
    run.Kill();
    ASSERT_NE(LastJournalRecord(work_), "closed");
    EXPECT_EQ(work_.Run({"--online", work_.Installation()}).exitCode, 3);
    const Outcome recover = work_.Run({"--recover", work_.Installation()});
    ASSERT_EQ(recover.exitCode, 0) << recover.out << recover.err;
    EXPECT_TRUE(Contains(recover.out, kNothingChanged)) << recover.out;
    EXPECT_EQ(LastJournalRecord(work_), "closed");
    EXPECT_EQ(ShutdownMode(work_.Database()), "0");
    EXPECT_EQ(Version(work_), "8.0");
    ExpectPackageClientFiles(work_);
    auto others = TreeContent(work_.Program());
    auto othersBefore = clientBefore;
    for (const char* file : {"Velmora.exe", "Velmora.chm"}) {
      others.erase(file);
      othersBefore.erase(file);
    }
    EXPECT_TRUE(others == othersBefore) << "the other client files changed";
  }
  if (HasFatalFailure()) return;

  const Installation updated = ContentOf(work_);
  KillAndRecover(work_, {"restore ended", {kScriptBegins, kRestoreDone}, false, false}, updated);
  if (HasFatalFailure()) return;

  const Outcome update = work_.Run({"--yes", work_.Installation()});
  EXPECT_EQ(update.exitCode, 2) << update.out << update.err;
  EXPECT_TRUE(Contains(update.out, kRestoreDone)) << update.out;
  EXPECT_EQ(ShutdownMode(work_.Database()), "0");
  EXPECT_EQ(DatabaseFingerprint(work_.Database()), updated.database);
  EXPECT_TRUE(TreeContent(work_.Program()) == updated.program);
  EXPECT_EQ(LastJournalRecord(work_), "closed");
}

// A program file that another process keeps appending to from before the
// backup begins until the run ends: its copy cannot equal it when the
// backup is checked, and the run stops before it changes anything live.
TEST_F(InterruptedRun, AFileChangingDuringTheBackupFailsTheBackup) {
  const Installation before = ContentOf(work_);
  const std::string growing = work_.Program() + "/Velmora.ini";
  const std::string original = ReadFile(growing);
  Outcome outcome;
  {
    StartedRun run(work_, {"--yes", work_.Installation()});
    // After the lock check, which a writer holding the file would fail.
    ASSERT_TRUE(run.WaitForLine("Создание временной структуры каталогов.")) << run.Output();
    run.Pause();
    const Holder writer("while :; do echo x >>'" + growing + "'; done");
    // The writer is at work before the run goes on.
    for (int tries = 0; tries < 100000 && ReadFile(growing).size() < original.size() + 4; ++tries) {
    }
    ASSERT_GE(ReadFile(growing).size(), original.size() + 4) << "the writer never wrote";
    run.Resume();
    ASSERT_TRUE(run.WaitForLine("Создание резервной копии программы")) << run.Output();
    // The writer goes on while the copy is made and checked.
    outcome = run.Finish();
  }
  EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
  EXPECT_TRUE(Contains(outcome.err, "Резервная копия файла " + growing + " не совпадает с оригиналом"))
      << outcome.err;
  EXPECT_FALSE(Contains(outcome.out, kScriptBegins)) << outcome.out;
  EXPECT_EQ(ShutdownMode(work_.Database()), "0");
  EXPECT_EQ(DatabaseFingerprint(work_.Database()), before.database);
  EXPECT_EQ(LastJournalRecord(work_), "closed");
  auto program = TreeContent(work_.Program());
  EXPECT_EQ(program["Velmora.ini"].substr(0, original.size()), original);
  program.erase("Velmora.ini");
  auto programBefore = before.program;
  programBefore.erase("Velmora.ini");
  EXPECT_TRUE(program == programBefore) << "a live file changed";
}

// A cleanup job removes the log file while the script runs: the run goes
// on as it would, installs, brings the database online and closes its
// journal, and ends saying that its log is incomplete.
TEST_F(InterruptedRun, ALogFileRemovedDuringTheScriptChangesNothingTheRunDoes) {
  Outcome outcome;
  {
    StartedRun run(work_, {"--yes", work_.Installation()});
    ASSERT_TRUE(run.WaitForLine(kScriptBegins)) << run.Output();
    for (const std::string& log : NamesStartingWith(work_.Root() + "/bin/Logs", "")) {
      ASSERT_EQ(std::remove((work_.Root() + "/bin/Logs/" + log).c_str()), 0);
    }
    outcome = run.Finish();
  }
  EXPECT_EQ(outcome.exitCode, 3) << outcome.out << outcome.err;
  EXPECT_TRUE(Contains(outcome.err, "Журнал операций записан не полностью")) << outcome.err;
  EXPECT_TRUE(Contains(outcome.err, "Обновление установлено.")) << outcome.err;
  EXPECT_EQ(Version(work_), "8.0");
  ExpectPackageClientFiles(work_);
  EXPECT_EQ(ShutdownMode(work_.Database()), "0");
  EXPECT_EQ(LastJournalRecord(work_), "closed");
}

// The administrator clears the backup to make room after a run died in its
// script: the recovery finds the backup changed, deletes nothing, leaves the
// database in shutdown and names the missing file.
TEST_F(InterruptedRun, ABackupFileRemovedBeforeTheRecoveryDeletesNothing) {
  {
    StartedRun run(work_, {"--yes", "--users", "proceed", work_.Installation()});
    ASSERT_TRUE(run.WaitForLine(kScriptBegins)) << run.Output();
    ASSERT_TRUE(run.WaitForLine(kStatementsDone)) << run.Output();
    run.Kill();
  }
  const std::vector<std::string> trees = NamesStartingWith(work_.Installation(), "Tmp$");
  ASSERT_EQ(trees.size(), 1u);
  const std::string removed = work_.Installation() + "/" + trees[0] + "/Old/Program/Velmora.exe";
  ASSERT_EQ(std::remove(removed.c_str()), 0);
  const auto program = TreeContent(work_.Program());

  const Outcome recover = work_.Run({"--recover", work_.Installation()});
  EXPECT_EQ(recover.exitCode, 3) << recover.out << recover.err;
  EXPECT_TRUE(Contains(recover.err, removed + " отсутствует")) << recover.err;
  EXPECT_TRUE(TreeContent(work_.Program()) == program) << "a live folder was touched";
  EXPECT_NE(LastJournalRecord(work_), "closed");
  EXPECT_NE(ShutdownMode(work_.Database()), "0") << "a mixed installation went online";
}

}  // namespace
}  // namespace e2e
