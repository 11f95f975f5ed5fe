#include "tests/engine/support/SweepChecks.h"

#include <gtest/gtest.h>

namespace updater::test {

const std::vector<Scenario>& SweepScenarios() {
  static const std::vector<Scenario> scenarios = {
      {"BothParts", {true, true}, {}, RunOutcome::Updated},
      {"ClientOnly", {true, false}, {}, RunOutcome::Updated},
      {"ServerOnly", {false, true}, {}, RunOutcome::Updated},
      {"FailingStatement", {true, true}, [](SimFirebird& server) { server.failingStatement = 2; },
       RunOutcome::RolledBack},
      {"FinalOnlineFailing", {true, true}, [](SimFirebird& server) { server.onlineFailure = "online refused"; },
       RunOutcome::UpdatedLeftInShutdown},
  };
  return scenarios;
}

void CheckRun(EngineBench& bench, const RunResult& result, const Scenario& scenario, int expectedFaults) {
  auto& host = bench.host();
  const bool rolledBack = bench.engine().LastRun().rolledBack;
  auto& installation = bench.installation();
  const bool failed = result.end == RunEnd::Failed;
  const bool restoreReported = failed && result.message.find(kRestoreReport) != std::string::npos;
  // The program folder could not be renamed back: the operator is told to
  // call the developer, and the installation sits under the other name.
  const bool renameLost = failed && result.message.find("критическая ошибка переименования") != std::string::npos;
  if (renameLost) return;
  const bool onlineTold = failed && (result.message.find(kOnlineAdvice) != std::string::npos ||
                                     result.message.find(kOnlineAborted) != std::string::npos ||
                                     result.message.find(kLeftShutDown) != std::string::npos);

  const auto program = SimInstallation::Snapshot(installation.ClientFolder());
  if (scenario.parts.client && !restoreReported) {
    EXPECT_TRUE(program == SimInstallation::OldClientTree() || program == SimInstallation::NewClientTree())
        << "Program is neither the old nor the new one";
  }
  if (scenario.parts.server && !restoreReported) {
    const auto database = SimInstallation::Snapshot(installation.ServerFolder())["Velmora.fdb"];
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
    EXPECT_TRUE(!bench.firebird().shutDown || onlineTold)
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

  // The typed outcome, which the window's caption, the console's exit code
  // and the report show, agrees with what the run left.
  const RunOutcome outcome = bench.Outcome(result);
  SCOPED_TRACE(std::string("outcome ") + OutcomeName(outcome));
  if (result.end == RunEnd::Returned) {
    EXPECT_EQ(outcome, RunOutcome::Updated);
  }
  if (failed && result.message.empty()) {
    EXPECT_EQ(outcome, RunOutcome::RolledBack);
  }
  EXPECT_EQ(rolledBack, outcome == RunOutcome::RolledBack || outcome == RunOutcome::RolledBackLeftInShutdown ||
                            outcome == RunOutcome::RestoreIncomplete);
  EXPECT_EQ(restoreReported, outcome == RunOutcome::RestoreIncomplete) << result.message;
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
      EXPECT_EQ(SimInstallation::Snapshot(installation.ServerFolder())["Velmora.fdb"], SimInstallation::kOldDatabase);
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
}

}  // namespace updater::test
