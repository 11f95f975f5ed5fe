// A run that dies after any platform call, then the recovery on what it
// left: the installation is as it was or fully updated, the database is
// online, the service runs, the journal is closed, and the next update
// works. Also the refusals while a dead run's journal is open.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "tests/engine/support/EngineRun.h"
#include "update/RunJournal.h"

namespace updater::test {
namespace {

namespace sim = platform::sim;

int FailableCalls(sim::SimMachine& machine) {
  int total = 0;
  for (const auto& [kind, count] : machine.faults().FailableCallCounts()) total += count;
  return total;
}

// Runs an update on the machine that dies at the call; true when it died.
bool UpdateDyingAt(EngineBench& bench, int call) {
  bench.host().Answer({Press::Yes});
  bench.machine().faults().CrashAtCall(call);
  try {
    bench.engine().RunUpdate(bench.installation().ProgramFolder(), kSimPassword);
  } catch (const sim::SimulatedCrash&) {
    bench.machine().files().DropOwnHandles();
    return true;
  } catch (const std::exception&) {
  }
  return false;
}

void CheckRecovered(EngineBench& bench, const InstallationParts& parts) {
  auto& installation = bench.installation();
  const auto program = SimInstallation::Snapshot(installation.ClientFolder());
  const auto database = SimInstallation::Snapshot(installation.ServerFolder())["Velmora.fdb"];
  const bool oldProgram = program == SimInstallation::OldClientTree();
  const bool newProgram = program == SimInstallation::NewClientTree();
  const bool oldDatabase = database == SimInstallation::kOldDatabase;
  const bool newDatabase = database == SimInstallation::UpdatedDatabase();
  if (parts.client) {
    EXPECT_TRUE(oldProgram || newProgram) << "Program is neither old nor new";
  }
  if (parts.server) {
    EXPECT_TRUE(oldDatabase || newDatabase) << "the database is neither old nor new";
  }
  if (parts.client && parts.server) {
    EXPECT_EQ(newProgram, newDatabase) << "the client and the database at different versions";
  }
  if (parts.server) {
    EXPECT_FALSE(bench.firebird().shutDown) << "the database was left in shutdown";
    EXPECT_TRUE(bench.firebird().Serving()) << "the service was left stopped";
  }
  auto& env = bench.machine().env();
  const auto journal = ReadRunJournal(
      env, RunJournalPath(env, env.files.FullPath(installation.ProgramFolder())));
  EXPECT_TRUE(!journal || journal->closed) << "the journal is still open";
}

class CrashRecoveryTest : public ::testing::TestWithParam<InstallationParts> {};

TEST_P(CrashRecoveryTest, ARunDeadAfterAnyCallIsRecoveredAndTheNextUpdateWorks) {
  const InstallationParts parts = GetParam();
  int calls = 0;
  {
    sim::SimMachine machine;
    EngineBench bench(machine, parts);
    bench.host().Answer({Press::Yes});
    ASSERT_EQ(bench.Update().end, RunEnd::Returned);
    calls = FailableCalls(machine);
  }
  int recovered = 0;
  for (int call = 1; call <= calls; ++call) {
    SCOPED_TRACE("died at failable call " + std::to_string(call));
    sim::SimMachine machine;
    EngineBench dying(machine, parts);
    if (!UpdateDyingAt(dying, call)) continue;  // the run ended before it reached the call
    // A later start of the updater on what the dead one left.
    RecordingHost host;
    UpdateEngine engine(machine.env(), host);
    try {
      // A run that died between its last copy and the record that confirms
      // it leaves a whole installation: the backup is chosen here.
      engine.RecoverInterruptedRun(dying.installation().ProgramFolder(), kSimPassword,
                                   RecoveryChoice::RestoreBackup);
    } catch (const GeneralError& error) {
      ADD_FAILURE() << "recovery failed: " << error.Message();
      continue;
    }
    CheckRecovered(dying, parts);
    ++recovered;

    RecordingHost next;
    next.Answer({Press::Yes});
    UpdateEngine nextEngine(machine.env(), next);
    EXPECT_NO_THROW(nextEngine.RunUpdate(dying.installation().ProgramFolder(), kSimPassword))
        << "the next update after the recovery";
  }
  std::printf("[ crashes  ] %d runs died and were recovered\n", recovered);
  EXPECT_GT(recovered, 20);
}

INSTANTIATE_TEST_SUITE_P(Parts, CrashRecoveryTest,
                         ::testing::Values(InstallationParts{true, true}, InstallationParts{true, false},
                                           InstallationParts{false, true}),
                         [](const auto& info) {
                           return std::string(info.param.client ? "Client" : "") +
                                  (info.param.server ? "Server" : "");
                         });

TEST(InterruptedRun, UpdatesAndModeCommandsRefuseUntilRecovered) {
  // A run that dies once it has started the service again, in the middle
  // of its work.
  std::unique_ptr<sim::SimMachine> deadMachine;
  std::unique_ptr<EngineBench> dead;
  for (int call = 1; !dead; ++call) {
    auto machine = std::make_unique<sim::SimMachine>();
    auto bench = std::make_unique<EngineBench>(*machine);
    ASSERT_TRUE(UpdateDyingAt(*bench, call));
    auto& env = machine->env();
    const auto journal = ReadRunJournal(
        env, RunJournalPath(env, env.files.FullPath(bench->installation().ProgramFolder())));
    if (journal && !journal->closed && journal->last >= RunPhase::ServiceStarted) {
      deadMachine = std::move(machine);
      dead = std::move(bench);
    }
  }
  sim::SimMachine& machine = *deadMachine;
  EngineBench& bench = *dead;
  for (const auto& attempt : {std::function<RunResult()>([&] { return bench.Update(); }),
                              std::function<RunResult()>([&] { return bench.Online(); }),
                              std::function<RunResult()>([&] { return bench.Shutdown(); })}) {
    const RunResult result = attempt();
    EXPECT_EQ(result.end, RunEnd::Failed);
    EXPECT_NE(result.message.find("был прерван"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("--recover"), std::string::npos) << result.message;
  }
  RecordingHost host;
  UpdateEngine engine(machine.env(), host);
  ASSERT_NO_THROW(engine.RecoverInterruptedRun(bench.installation().ProgramFolder(), kSimPassword));
  EXPECT_TRUE(engine.LastRun().recovered);
  bench.host().Answer({Press::Yes});
  EXPECT_EQ(bench.Update().end, RunEnd::Returned);
  // Nothing left to recover.
  RecordingHost idle;
  UpdateEngine again(machine.env(), idle);
  ASSERT_NO_THROW(again.RecoverInterruptedRun(bench.installation().ProgramFolder(), kSimPassword));
  EXPECT_FALSE(again.LastRun().recovered);
  EXPECT_TRUE(idle.Logged("Прерванных запусков программы обновления не обнаружено."));
}

// A backup file that changed after its copy, before the check: the backup
// fails and nothing live is touched.
TEST(VerifiedBackup, ACopyThatDiffersFromItsOriginalFailsTheBackup) {
  sim::SimMachine machine;
  EngineBench bench(machine);
  bench.host().Answer({Press::Yes});
  const std::string program = bench.installation().ClientFolder();
  machine.faults().FailNth("ReadFileChunks", 1);
  const RunResult result = bench.Update();
  EXPECT_EQ(result.end, RunEnd::Failed);
  EXPECT_NE(result.message.find("не совпадает с оригиналом"), std::string::npos) << result.message;
  EXPECT_FALSE(bench.engine().LastRun().rolledBack);
  EXPECT_EQ(SimInstallation::Snapshot(program), SimInstallation::OldClientTree());
  EXPECT_EQ(SimInstallation::Snapshot(bench.installation().ServerFolder())["Velmora.fdb"],
            SimInstallation::kOldDatabase);
  EXPECT_TRUE(bench.installation().TemporaryTrees().empty());
}

}  // namespace
}  // namespace updater::test
