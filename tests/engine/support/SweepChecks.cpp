#include "tests/engine/support/SweepChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "core/Path.h"
#include "update/RunJournal.h"

namespace updater::test {

const std::vector<Scenario>& SweepScenarios() {
  static const std::vector<Scenario> scenarios = {
      {"BothParts", {true, true}, {}, RunOutcome::Updated},
      {"ClientOnly", {true, false}, {}, RunOutcome::Updated},
      {"ServerOnly", {false, true}, {}, RunOutcome::Updated},
      {"FailingStatement",
       {true, true},
       [](SimFirebird& server) { server.failingStatement = 2; },
       RunOutcome::RolledBack},
      {"FinalOnlineFailing",
       {true, true},
       [](SimFirebird& server) { server.onlineFailure = "online refused"; },
       RunOutcome::UpdatedLeftInShutdown},
  };
  return scenarios;
}

namespace {

// The name the lock check gives the program folder while it tries it.
std::string FolderAside(const std::string& programFolder) {
  return WithoutTrailingSeparator(programFolder) + "_";
}

bool FolderThere(const std::string& folder) {
  std::error_code error;
  return std::filesystem::is_directory(folder, error);
}

// The run's message tells the operator how the database goes online again.
bool TellsHowToBringOnline(const std::string& message) {
  return message.find(kOnlineAdvice) != std::string::npos ||
         message.find(kOnlineAborted) != std::string::npos ||
         message.find(kLeftShutDown) != std::string::npos;
}

}  // namespace

void CheckRun(EngineBench& bench, const RunResult& result, const Scenario& scenario, int expectedFaults) {
  auto& host = bench.host();
  const bool rolledBack = bench.engine().LastRun().rolledBack;
  auto& installation = bench.installation();
  const bool failed = result.end == RunEnd::Failed;
  // The typed outcome, which the window's caption, the console's exit code
  // and the report show, decides which checks apply.
  const RunOutcome outcome = bench.Outcome(result);
  SCOPED_TRACE(std::string("outcome ") + OutcomeName(outcome));
  const bool restoreIncomplete = outcome == RunOutcome::RestoreIncomplete;
  // The program folder could not be renamed back after the lock check: the
  // installation sits under the other name, where it must still be whole,
  // and the operator is told to call the developer.
  const bool leftAside = !FolderThere(installation.ProgramFolder()) &&
                         FolderThere(FolderAside(installation.ProgramFolder()));
  const std::string programFolder = leftAside ? FolderAside(installation.ProgramFolder())
                                              : installation.ProgramFolder();
  if (leftAside) {
    EXPECT_TRUE(failed);
    EXPECT_NE(result.message.find(kRenameLost), std::string::npos) << result.message;
  }

  const auto program = SimInstallation::Snapshot(JoinPath(programFolder, "Program"));
  const auto database = SimInstallation::Snapshot(JoinPath(programFolder, "DB_Data"))["Velmora.fdb"];
  if (scenario.parts.client && !restoreIncomplete) {
    EXPECT_TRUE(program == SimInstallation::OldClientTree() || program == SimInstallation::NewClientTree())
        << "Program is neither the old nor the new one";
  }
  if (scenario.parts.server && !restoreIncomplete) {
    EXPECT_TRUE(database == SimInstallation::kOldDatabase || database == SimInstallation::UpdatedDatabase())
        << "the database file is neither the old nor the updated one";
    // Never a new client over an old database or the other way round.
    // (A failed existence check hides a part; the run then updates the
    // other one alone, as the detection told it.)
    if (bench.engine().Variables().ClientPartFound && bench.engine().Variables().ServerPartFound) {
      EXPECT_EQ(program == SimInstallation::NewClientTree(), database == SimInstallation::UpdatedDatabase())
          << "the client and the database were left at different versions";
    }
  }
  if (scenario.parts.server) {
    EXPECT_TRUE(!bench.firebird().shutDown || (failed && TellsHowToBringOnline(result.message)))
        << "database left in shutdown without a word: " << result.message;
  }
  // RolledBack against the end: a rollback never ends in success; a clean
  // end never leaves the old version; an empty message is a complete
  // rollback.
  if (result.end == RunEnd::Returned) {
    EXPECT_FALSE(rolledBack);
    // A part whose existence check failed was not found, so not updated.
    if (scenario.parts.client && bench.engine().Variables().ClientPartFound) {
      EXPECT_EQ(program, SimInstallation::NewClientTree());
    }
  }
  if (failed && result.message.empty()) {
    EXPECT_TRUE(rolledBack);
    EXPECT_TRUE(host.Logged("Завершено восстановление каталогов программы из резервной копии."));
    if (scenario.parts.client) {
      EXPECT_EQ(program, SimInstallation::OldClientTree());
    }
  }
  if (rolledBack) {
    EXPECT_TRUE(failed) << "a rolled-back run must end with an error";
    EXPECT_TRUE(host.Logged("Восстановление каталогов программы из резервной копии."));
  }
  EXPECT_NE(result.end, RunEnd::Aborted);

  // The typed outcome agrees with what the run left and what it said.
  if (result.end == RunEnd::Returned) {
    EXPECT_EQ(outcome, RunOutcome::Updated);
  }
  if (failed && result.message.empty()) {
    EXPECT_EQ(outcome, RunOutcome::RolledBack);
  }
  EXPECT_EQ(rolledBack, outcome == RunOutcome::RolledBack ||
                            outcome == RunOutcome::RolledBackLeftInShutdown ||
                            outcome == RunOutcome::RestoreIncomplete);
  EXPECT_EQ(failed && result.message.find(kRestoreReport) != std::string::npos, restoreIncomplete)
      << result.message;
  if (scenario.parts.server) {
    // A database in shutdown always needs a hand; an outcome that needs
    // none left it serving.
    EXPECT_TRUE(!bench.firebird().shutDown || NeedsAdministrator(outcome)) << result.message;
  }
  // The outcomes that say the old version is in place.
  if (outcome == RunOutcome::NothingChanged || outcome == RunOutcome::RolledBack) {
    if (scenario.parts.client) {
      EXPECT_EQ(program, SimInstallation::OldClientTree());
    }
    if (scenario.parts.server) {
      EXPECT_EQ(database, SimInstallation::kOldDatabase);
    }
  }
  // The log tells how far the run went; only a run refused before it began
  // (a damaged package) has nothing to log, and then says why.
  EXPECT_TRUE(!host.log.empty() || (failed && !result.message.empty()));

  auto& machine = bench.machine();
  EXPECT_EQ(machine.files().OpenFileCount(), 0);
  EXPECT_EQ(machine.envFiles().OpenFileCount(), 0);
  EXPECT_EQ(machine.registry().OpenKeyCount(), 0);
  EXPECT_EQ(machine.services().OpenHandleCount(), 0);
  EXPECT_EQ(machine.libraries().LoadedCount(), 0);
  EXPECT_EQ(machine.processes().RunningProgramCount(), 0);
  EXPECT_EQ(bench.firebird().OpenAttachments(), 0);
  EXPECT_EQ(machine.faults().InjectedFailures(), expectedFaults);

  if (leftAside) {
    // The journal tells the recovery that the folder aside is this
    // updater's doing, and the recovery puts it back.
    machine.faults().ClearRules();
    const auto journal = ReadRunJournal(machine.env(), bench.JournalPath());
    EXPECT_TRUE(journal && !journal->closed) << "the run closed its journal with the program folder aside";
    CheckRecovery(bench, scenario);
  }
}

void CheckRecovery(EngineBench& bench, const Scenario& scenario) {
  auto& machine = bench.machine();
  machine.faults().ClearRules();
  const auto left = ReadRunJournal(machine.env(), bench.JournalPath());
  if (!left || left->closed) return;
  // The operator has dealt with whatever refused the online step.
  bench.firebird().onlineFailure.clear();
  RecordingHost host;
  UpdateEngine engine(machine.env(), host);
  try {
    engine.RecoverInterruptedRun(bench.installation().ProgramFolder(), kSimPassword);
  } catch (const GeneralError& error) {
    ADD_FAILURE() << "recovery failed: " << error.Message();
    return;
  }
  auto& installation = bench.installation();
  EXPECT_TRUE(FolderThere(installation.ProgramFolder())) << "the program folder is not back in its place";
  EXPECT_FALSE(FolderThere(FolderAside(installation.ProgramFolder())));
  const auto program = SimInstallation::Snapshot(installation.ClientFolder());
  const auto database = SimInstallation::Snapshot(installation.ServerFolder())["Velmora.fdb"];
  const bool newProgram = program == SimInstallation::NewClientTree();
  const bool newDatabase = database == SimInstallation::UpdatedDatabase();
  if (scenario.parts.client) {
    EXPECT_TRUE(newProgram || program == SimInstallation::OldClientTree())
        << "Program is neither old nor new";
  }
  if (scenario.parts.server) {
    EXPECT_TRUE(newDatabase || database == SimInstallation::kOldDatabase)
        << "the database is neither old nor new";
    EXPECT_FALSE(bench.firebird().shutDown) << "the database was left in shutdown after the recovery";
    EXPECT_TRUE(bench.firebird().Serving()) << "the service was left stopped after the recovery";
  }
  if (scenario.parts.client && scenario.parts.server) {
    EXPECT_EQ(newProgram, newDatabase) << "the client and the database at different versions";
  }
  const auto journal = ReadRunJournal(machine.env(), bench.JournalPath());
  EXPECT_TRUE(!journal || journal->closed) << "the journal is still open after the recovery";
}

}  // namespace updater::test
