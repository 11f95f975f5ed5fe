// What the host learns of the long steps of a run over a simulated
// installation: the script's statements done of all with the DDL that runs,
// the bytes of the backup, its check and the restore, and how long each
// step took.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Path.h"
#include "platform/sim/SimPath.h"
#include "tests/engine/support/EngineRun.h"

namespace updater::test {
namespace {

// Five statements: three DDL on one table, then plain data.
constexpr const char* kScript =
    "CREATE TABLE CLIENTS (ID INTEGER);\r\n"
    "alter table clients add NAME varchar(20);\r\n"
    "CREATE UNIQUE INDEX IX_CLIENTS_NAME ON CLIENTS (NAME);\r\n"
    "INSERT INTO CLIENTS (ID, NAME) VALUES (1, 'ANNA');\r\n"
    "UPDATE VERSION_INFO SET VERSION = '8.0';\r\n";
constexpr std::uint64_t kStatements = 5;

// Bytes of the old installation's client and server parts.
std::uint64_t InstallationBytes() {
  std::uint64_t bytes = std::string(SimInstallation::kOldDatabase).size();
  for (const auto& [name, content] : SimInstallation::OldClientTree()) bytes += content.size();
  return bytes;
}

std::vector<ProgressReport> OfPhase(const std::vector<ProgressReport>& reports, ProgressPhase phase) {
  std::vector<ProgressReport> found;
  std::copy_if(reports.begin(), reports.end(), std::back_inserter(found),
               [&](const ProgressReport& report) { return report.phase == phase; });
  return found;
}

// Starts at 0, never goes back, keeps its total and ends at done.
void ExpectSteadyCount(const std::vector<ProgressReport>& reports, std::uint64_t total,
                       std::uint64_t done) {
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().done, 0u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].total, total);
    if (i > 0) {
      EXPECT_GE(reports[i].done, reports[i - 1].done);
    }
  }
  EXPECT_EQ(reports.back().done, done);
}

constexpr std::uint64_t kStep = platform::FileSystem::kCopyProgressStep;
constexpr int kSmallFiles = 1000;
constexpr std::uint64_t kLarge = 2 * kStep;

// How far each report moved the count.
std::vector<std::uint64_t> Steps(const std::vector<ProgressReport>& reports) {
  std::vector<std::uint64_t> steps;
  for (std::size_t i = 1; i < reports.size(); ++i) steps.push_back(reports[i].done - reports[i - 1].done);
  return steps;
}

class ProgressTest : public ::testing::Test {
 protected:
  // Into the client part; their bytes.
  std::uint64_t AddSmallFilesAndALargeOne(int smallFiles = kSmallFiles) {
    const std::string client = bench_.installation().ClientFolder();
    const auto many = platform::sim::FsPath(JoinPath(client, "many"));
    std::filesystem::create_directories(many);
    for (int i = 0; i < smallFiles; ++i) {
      std::ofstream(many / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << "0123456789";
    }
    const auto large = platform::sim::FsPath(JoinPath(client, "large.bin"));
    std::ofstream(large, std::ios::binary).close();
    std::filesystem::resize_file(large, kLarge);
    return static_cast<std::uint64_t>(smallFiles) * 10 + kLarge;
  }

  ProgressTest() : bench_(machine_) {
    bench_.installation().UsePackageScript(kScript);
    bench_.host().Answer({Press::Yes});
  }

  RecordingHost& host() { return bench_.host(); }
  const RunRecord& record() { return bench_.engine().LastRun(); }

  platform::sim::SimMachine machine_;
  EngineBench bench_;
};

TEST_F(ProgressTest, ScriptStatementsCountUpToTheTotalKnownBeforeTheFirst) {
  bench_.firebird().statementMs = 200;
  ASSERT_EQ(bench_.Update().end, RunEnd::Returned);

  const auto script = OfPhase(host().progress, ProgressPhase::Script);
  ExpectSteadyCount(script, kStatements, kStatements);
  EXPECT_EQ(script.size(), kStatements + 1) << "0 of all, then one report a statement";
  // The statement that runs next, told when it changes; the index is named
  // with the table it belongs to; plain data statements name nothing.
  EXPECT_EQ(host().scriptStatements,
            (std::vector<std::string>{"CREATE TABLE CLIENTS", "ALTER TABLE CLIENTS",
                                      "CREATE UNIQUE INDEX IX_CLIENTS_NAME ON CLIENTS", ""}));
  EXPECT_EQ(record().statementsRun, kStatements);
  EXPECT_EQ(record().failedStatements, 0);
}

TEST_F(ProgressTest, EachLongStepIsTimedRecordedAndLogged) {
  bench_.firebird().statementMs = 200;
  ASSERT_EQ(bench_.Update().end, RunEnd::Returned);

  // The simulated clock moves only while the executor works.
  ASSERT_EQ(record().phases.size(), 2u);
  EXPECT_EQ(record().phases[0].phase, ProgressPhase::Backup);
  EXPECT_EQ(record().phases[0].amount, InstallationBytes());
  EXPECT_EQ(record().phases[0].milliseconds, 0u);
  EXPECT_EQ(record().phases[1].phase, ProgressPhase::Script);
  EXPECT_EQ(record().phases[1].amount, kStatements);
  EXPECT_EQ(record().phases[1].milliseconds, 1000u);

  const std::string backupLine = "Резервное копирование: 0,000 с, " + std::to_string(InstallationBytes()) +
                                 " байт.";
  const std::string scriptLine = "Выполнение скрипта: 1,000 с, операторов: 5 (5,0 в секунду).";
  // Each beside the fixed lines around its step.
  const auto& log = host().log;
  const auto backup = std::find(log.begin(), log.end(), backupLine);
  ASSERT_NE(backup, log.end());
  EXPECT_EQ(*(backup + 1), "Завершено создание резервной копии программы");
  const auto script = std::find(log.begin(), log.end(), scriptLine);
  ASSERT_NE(script, log.end());
  EXPECT_EQ(*(script - 1), "Выполненяется скрипт синхронизации структуры проекта");
  EXPECT_EQ(*(script + 1), "Обновление клиентской части");
  EXPECT_EQ(host().endedPhases,
            (std::vector<ProgressPhase>{ProgressPhase::Backup, ProgressPhase::BackupCheck,
                                        ProgressPhase::Script}));
}

TEST_F(ProgressTest, AFailingStatementEndsTheCountWhereItStoppedBeforeTheRollback) {
  bench_.firebird().failingStatement = 3;
  ASSERT_EQ(bench_.Update().end, RunEnd::Failed);

  ExpectSteadyCount(OfPhase(host().progress, ProgressPhase::Script), kStatements, 3);
  EXPECT_EQ(record().statementsRun, 3u);
  EXPECT_EQ(record().failedStatements, 1);
  // The restore copies the backup back, bytes counted as in the backup.
  ExpectSteadyCount(OfPhase(host().progress, ProgressPhase::Restore), InstallationBytes(),
                    InstallationBytes());
  ASSERT_EQ(record().phases.size(), 3u);
  EXPECT_EQ(record().phases[1].phase, ProgressPhase::Script);
  EXPECT_EQ(record().phases[1].amount, 3u);
  EXPECT_EQ(record().phases[2].phase, ProgressPhase::Restore);
  EXPECT_EQ(record().phases[2].amount, InstallationBytes());
  EXPECT_TRUE(host().Logged("Восстановление из резервной копии: 0,000 с, " +
                            std::to_string(InstallationBytes()) + " байт."));
  // The script's display is gone before the rollback caption replaces the
  // busy one, and the restore's before the run ends.
  EXPECT_EQ(host().timeline, (std::vector<std::string>{"end of progress", "end of progress",
                                                       "end of progress", "caption", "end of progress"}));
}

TEST_F(ProgressTest, TheBackupCountsBytesNotFilesALargeFileAStepAtATime) {
  // Many small files and one large: by bytes, the small ones together move
  // the count by little, the large one by nearly all of it, in steps as it
  // is copied.
  const std::uint64_t total = InstallationBytes() + AddSmallFilesAndALargeOne();
  ASSERT_EQ(bench_.Update().end, RunEnd::Returned);

  const auto backup = OfPhase(host().progress, ProgressPhase::Backup);
  ExpectSteadyCount(backup, total, total);
  const auto steps = Steps(backup);
  EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), kStep);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), kStep), kLarge / kStep);
}

TEST_F(ProgressTest, TheBackupCheckCountsTheBytesOfBothCopies) {
  const std::uint64_t total = InstallationBytes() + AddSmallFilesAndALargeOne(10);
  ASSERT_EQ(bench_.Update().end, RunEnd::Returned);

  // Its own phase, right after the copy's, read up to twice the backup.
  const auto check = OfPhase(host().progress, ProgressPhase::BackupCheck);
  ExpectSteadyCount(check, 2 * total, 2 * total);
  const auto backupEnd = std::find_if(
      host().progress.begin(), host().progress.end(),
      [](const ProgressReport& report) { return report.phase != ProgressPhase::Backup; });
  ASSERT_NE(backupEnd, host().progress.end());
  EXPECT_EQ(backupEnd->phase, ProgressPhase::BackupCheck);
  EXPECT_EQ(host().endedPhases,
            (std::vector<ProgressPhase>{ProgressPhase::Backup, ProgressPhase::BackupCheck,
                                        ProgressPhase::Script}));
  // The large file's copy and original are told each as it is read (the
  // simulated machine reads a file in one piece), not the pair at once.
  const auto steps = Steps(check);
  EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), kLarge);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), kLarge), 2);
}

TEST_F(ProgressTest, ABackupThatDiffersStillEndsTheCheckWithinItsTotal) {
  // The copy of the large file loses its tail once the copy is complete:
  // the check reads less than it expected and fails at that file.
  const std::uint64_t total = InstallationBytes() + AddSmallFilesAndALargeOne(10);
  host().onProgress = [&](const ProgressReport& report) {
    if (report.phase != ProgressPhase::Backup || report.done != total) return;
    const auto folders = std::filesystem::recursive_directory_iterator(
        platform::sim::FsPath(bench_.installation().ProgramFolder()));
    for (const auto& entry : folders) {
      const auto path = entry.path();
      if (path.filename() == "large.bin" && path.parent_path().parent_path().filename() == "Old") {
        std::filesystem::resize_file(path, kLarge / 2);
      }
    }
  };
  const auto result = bench_.Update();
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_NE(result.message.find("large.bin не совпадает с оригиналом"), std::string::npos)
      << result.message;

  const auto check = OfPhase(host().progress, ProgressPhase::BackupCheck);
  ASSERT_FALSE(check.empty());
  ExpectSteadyCount(check, 2 * total, check.back().done);
  EXPECT_LT(check.back().done, 2 * total);
  ASSERT_GE(host().endedPhases.size(), 2u);
  EXPECT_EQ(host().endedPhases[1], ProgressPhase::BackupCheck);
}

}  // namespace
}  // namespace updater::test
