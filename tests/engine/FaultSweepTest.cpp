// Every platform call of an update run failed in turn: whatever fails, the
// installation is either as it was or fully updated (or the run reports
// what it could not restore), the database is online or the operator is
// told how to bring it online, the run's end matches its rollback flag,
// and nothing is left open. Each sweep runs twice: on the simulated
// machine, and with the real file system of the system the tests run on
// (posix, or win32 under Wine) in place of the simulated one, the rest of
// the machine and the database server staying simulated.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "platform/Env.h"
#include "platform/fault/FaultSweep.h"
#include "tests/engine/support/SweepChecks.h"

namespace updater::test {
namespace {

namespace sim = platform::sim;
namespace fault = platform::fault;

// Which file system a sweep's machines have.
enum class Files { Simulated, Real };

std::unique_ptr<sim::SimMachine> MakeMachine(Files files) {
  if (files == Files::Simulated) return std::make_unique<sim::SimMachine>();
  return std::make_unique<sim::SimMachine>(platform::DefaultEnv().files);
}

const char* NameOf(Files files) { return files == Files::Simulated ? "simulated" : "real"; }
void PrintTo(Files files, std::ostream* out) { *out << NameOf(files) << " files"; }

std::string Describe(const fault::InjectedFault& fault) {
  return fault.occurrence == 0 ? std::string("clean run")
                               : fault.kind + " #" + std::to_string(fault.occurrence);
}

class FaultSweepTest : public ::testing::TestWithParam<std::tuple<Scenario, Files>> {};

TEST_P(FaultSweepTest, EveryFailedCallLeavesTheInstallationWhole) {
  const auto& [scenario, files] = GetParam();
  const auto makeMachine = [files = files] { return MakeMachine(files); };
  const auto run = [&](sim::SimMachine& machine, const fault::InjectedFault& fault) {
    SCOPED_TRACE(Describe(fault));
    EngineBench bench(machine, scenario.parts);
    if (scenario.arrange) scenario.arrange(bench.firebird());
    bench.host().Answer({Press::Yes});
    const RunResult result = bench.Update();
    CheckRun(bench, result, scenario, fault.occurrence == 0 ? 0 : 1);
    if (fault.occurrence == 0) {
      EXPECT_EQ(bench.Outcome(result), scenario.clean);
    }
  };
  const auto injected = fault::RunFailingEachCall(makeMachine, run);
  std::printf("[ sweep    ] %s, %s files: %zu runs with one failed call each\n", scenario.name,
              NameOf(files), injected.size());
  EXPECT_GT(injected.size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweepTest,
                         ::testing::Combine(::testing::ValuesIn(SweepScenarios()),
                                            ::testing::Values(Files::Simulated, Files::Real)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  NameOf(std::get<1>(info.param)) + "Files";
                         });

class FaultSweepFiles : public ::testing::TestWithParam<Files> {};

// A disk that stays full from the N-th write on, for every N the clean run
// reaches.
TEST_P(FaultSweepFiles, DiskFullFromEveryWriteOn) {
  const std::set<std::string> writes = {"CopyFile", "WriteFile", "AppendFile", "CreateFolder",
                                        "CreateFolderTree"};
  int cleanWrites = 0;
  {
    const auto machine = MakeMachine(GetParam());
    EngineBench bench(*machine);
    bench.host().Answer({Press::Yes});
    ASSERT_EQ(bench.Update().end, RunEnd::Returned);
    for (const auto& kind : writes) cleanWrites += machine->faults().CallCount(kind);
  }
  const Scenario scenario{"DiskFull", {true, true}, {}, RunOutcome::Updated};
  for (int n = 1; n <= cleanWrites; ++n) {
    SCOPED_TRACE("full from write " + std::to_string(n));
    const auto owned = MakeMachine(GetParam());
    auto& machine = *owned;
    EngineBench bench(machine);
    machine.faults().FailFrom(writes, n);
    bench.host().Answer({Press::Yes});
    const RunResult result = bench.Update();
    CheckRun(bench, result, scenario, machine.faults().InjectedFailures());
    // The backup is never restored from when it lacks a file.
    if (bench.Outcome(result) == RunOutcome::RolledBack) {
      EXPECT_EQ(SimInstallation::Snapshot(bench.installation().ClientFolder()),
                SimInstallation::OldClientTree());
    }
  }
  std::printf("[ sweep    ] DiskFull, %s files: %d runs\n", NameOf(GetParam()), cleanWrites);
}

// A copy that writes half of its file and then fails, at every copy.
TEST_P(FaultSweepFiles, EveryCopyHalfWritten) {
  const auto makeMachine = [files = GetParam()] {
    auto machine = MakeMachine(files);
    machine->faults().SetPartialCopyOnFailure(true);
    return machine;
  };
  const Scenario scenario{"PartialCopy", {true, true}, {}, RunOutcome::Updated};
  const auto run = [&](sim::SimMachine& machine, const fault::InjectedFault& fault) {
    SCOPED_TRACE(Describe(fault));
    EngineBench bench(machine, scenario.parts);
    bench.host().Answer({Press::Yes});
    const RunResult result = bench.Update();
    CheckRun(bench, result, scenario, fault.occurrence == 0 ? 0 : 1);
    if (fault.occurrence == 0) {
      EXPECT_EQ(bench.Outcome(result), scenario.clean);
    }
  };
  const auto injected = fault::RunFailingEachCall(makeMachine, run, {"CopyFile"});
  std::printf("[ sweep    ] PartialCopy, %s files: %zu runs\n", NameOf(GetParam()), injected.size());
}

// Faults during the rollback of a failed statement: every call the
// rollback makes, failed in turn. The run must end with the restore
// report, and the backup must stay whole.
TEST_P(FaultSweepFiles, EveryFailedRollbackCallIsReported) {
  const auto arrange = [](EngineBench& bench) {
    bench.firebird().failingStatement = 2;
    bench.host().Answer({Press::Yes});
  };
  // Between the backup and the rollback a run makes no file call (the
  // script runs in the server), so a file call that fails in a run that
  // still rolled back failed inside the rollback.
  int runs = 0;
  for (const char* kind : {"DeleteFile", "CopyFile", "ListFolder", "CreateFolderTree", "RemoveFolder",
                           "SetAttributes", "FolderExists"}) {
    int calls = 0;
    {
      const auto machine = MakeMachine(GetParam());
      EngineBench bench(*machine);
      arrange(bench);
      ASSERT_EQ(bench.Update().message, "");
      calls = machine->faults().CallCount(kind);
    }
    for (int occurrence = 1; occurrence <= calls; ++occurrence) {
      const auto owned = MakeMachine(GetParam());
      auto& machine = *owned;
      EngineBench bench(machine);
      arrange(bench);
      machine.faults().FailNth(kind, occurrence);
      const RunResult result = bench.Update();
      const RunOutcome outcome = bench.Outcome(result);
      if (!bench.engine().LastRun().rolledBack) {
        // The fault came before the rollback, which then never began.
        EXPECT_NE(outcome, RunOutcome::RolledBack);
        EXPECT_NE(outcome, RunOutcome::RestoreIncomplete);
        continue;
      }
      ++runs;
      SCOPED_TRACE(std::string(kind) + " #" + std::to_string(occurrence));
      const bool restored = result.message.empty();
      if (!restored) {
        EXPECT_EQ(result.message.rfind(kRestoreReport, 0), 0u) << result.message;
      }
      EXPECT_EQ(outcome, restored ? RunOutcome::RolledBack : RunOutcome::RestoreIncomplete)
          << result.message;
      const auto& vars = bench.engine().Variables();
      EXPECT_EQ(SimInstallation::Snapshot(vars.BackupClientPath), SimInstallation::OldClientTree());
      EXPECT_EQ(SimInstallation::Snapshot(vars.BackupServerPath)["Velmora.fdb"],
                SimInstallation::kOldDatabase);
      // A database file the restore could not put back cannot go online;
      // the operator is then told how to do it.
      EXPECT_TRUE(!bench.firebird().shutDown || result.message.find(kOnlineAdvice) != std::string::npos ||
                  result.message.find(kLeftShutDown) != std::string::npos)
          << result.message;
      EXPECT_EQ(machine.faults().InjectedFailures(), 1);
    }
  }
  std::printf("[ sweep    ] Rollback, %s files: %d runs with a fault in the rollback\n", NameOf(GetParam()),
              runs);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FaultSweepFiles, ::testing::Values(Files::Simulated, Files::Real),
                         [](const auto& info) { return std::string(NameOf(info.param)) + "Files"; });

}  // namespace
}  // namespace updater::test
