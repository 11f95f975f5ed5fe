// Every platform call of an update run failed in turn: whatever fails, the
// installation is either as it was or fully updated (or the run reports
// what it could not restore), the database is online or the operator is
// told how to bring it online, the run's end matches its rollback flag,
// and nothing is left open.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/sim/FaultSweep.h"
#include "tests/engine/support/EngineRun.h"

namespace updater::test {
namespace {

namespace sim = platform::sim;

constexpr const char* kRestoreReport = "Восстановление каталогов программы завершено с ошибками";
constexpr const char* kOnlineAdvice = "Перевести базу данных в многопользовательский режим (Online)";
// A database kept in shutdown because its installation could not be restored.
constexpr const char* kLeftShutDown = "оставлена в однопользовательском режиме";
constexpr const char* kOnlineAborted = "невозможно перевести базу данных в многопользовательский режим";

struct Scenario {
  const char* name;
  InstallationParts parts;
  std::function<void(SimFirebird&)> arrange;
};

std::string Describe(const sim::InjectedFault& fault) {
  return fault.occurrence == 0 ? std::string("clean run") : fault.kind + " #" + std::to_string(fault.occurrence);
}

// The checks every run must pass, whatever failed.
void CheckRun(EngineBench& bench, const RunResult& result, const Scenario& scenario, int expectedFaults) {
  auto& host = bench.host();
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
    EXPECT_FALSE(host.rolledBack);
    // A part whose existence check failed was not found, so not updated.
    if (scenario.parts.client && bench.engine().Variables().ClientPartFound) {
      EXPECT_EQ(program, SimInstallation::NewClientTree());
    }
  }
  if (failed && result.message.empty()) {
    EXPECT_TRUE(host.rolledBack);
    EXPECT_TRUE(host.Logged("Завершено восстановление каталогов программы из резервной копии."));
    if (scenario.parts.client) EXPECT_EQ(program, SimInstallation::OldClientTree());
  }
  if (host.rolledBack) {
    EXPECT_TRUE(failed) << "a rolled-back run must end with an error";
    EXPECT_TRUE(host.Logged("Восстановление каталогов программы из резервной копии."));
  }
  EXPECT_NE(result.end, RunEnd::Aborted);
  // The log tells how far the run went; only a run refused before it began
  // (a damaged package) has nothing to log, and then says why.
  EXPECT_TRUE(!host.log.empty() || (failed && !result.message.empty()));

  auto& machine = bench.machine();
  EXPECT_EQ(machine.files().OpenFileCount(), 0);
  EXPECT_EQ(machine.registry().OpenKeyCount(), 0);
  EXPECT_EQ(machine.services().OpenHandleCount(), 0);
  EXPECT_EQ(machine.libraries().LoadedCount(), 0);
  EXPECT_EQ(machine.processes().RunningProgramCount(), 0);
  EXPECT_EQ(bench.firebird().OpenAttachments(), 0);
  EXPECT_EQ(machine.faults().InjectedFailures(), expectedFaults);
}

class FaultSweepTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweepTest, EveryFailedCallLeavesTheInstallationWhole) {
  const Scenario& scenario = GetParam();
  const auto makeMachine = [] { return std::make_unique<sim::SimMachine>(); };
  const auto run = [&](sim::SimMachine& machine, const sim::InjectedFault& fault) {
    SCOPED_TRACE(Describe(fault));
    EngineBench bench(machine, scenario.parts);
    if (scenario.arrange) scenario.arrange(bench.firebird());
    bench.host().Answer({Press::Yes});
    const RunResult result = bench.Update();
    CheckRun(bench, result, scenario, fault.occurrence == 0 ? 0 : 1);
  };
  const auto injected = sim::RunFailingEachCall(makeMachine, run);
  std::printf("[ sweep    ] %s: %zu runs with one failed call each\n", scenario.name, injected.size());
  EXPECT_GT(injected.size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, FaultSweepTest,
    ::testing::Values(Scenario{"BothParts", {true, true}, {}}, Scenario{"ClientOnly", {true, false}, {}},
                      Scenario{"ServerOnly", {false, true}, {}},
                      Scenario{"FailingStatement", {true, true}, [](SimFirebird& server) { server.failingStatement = 2; }},
                      Scenario{"FinalOnlineFailing", {true, true},
                               [](SimFirebird& server) { server.onlineFailure = "online refused"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk that stays full from the N-th write on, for every N the clean run
// reaches.
TEST(FaultSweepDiskFull, EveryWriteFromTheNthOnFails) {
  const std::set<std::string> writes = {"CopyFile", "WriteFile", "AppendFile", "CreateFolder", "CreateFolderTree"};
  int cleanWrites = 0;
  {
    sim::SimMachine machine;
    EngineBench bench(machine);
    bench.host().Answer({Press::Yes});
    ASSERT_EQ(bench.Update().end, RunEnd::Returned);
    for (const auto& kind : writes) cleanWrites += machine.faults().CallCount(kind);
  }
  const Scenario scenario{"DiskFull", {true, true}, {}};
  for (int n = 1; n <= cleanWrites; ++n) {
    SCOPED_TRACE("full from write " + std::to_string(n));
    sim::SimMachine machine;
    EngineBench bench(machine);
    machine.faults().FailFrom(writes, n);
    bench.host().Answer({Press::Yes});
    const RunResult result = bench.Update();
    CheckRun(bench, result, scenario, machine.faults().InjectedFailures());
    // The backup is never restored from when it lacks a file.
    if (bench.host().rolledBack && result.message.empty()) {
      EXPECT_EQ(SimInstallation::Snapshot(bench.installation().ClientFolder()), SimInstallation::OldClientTree());
    }
  }
  std::printf("[ sweep    ] DiskFull: %d runs\n", cleanWrites);
}

// A copy that writes half of its file and then fails, at every copy.
TEST(FaultSweepPartialCopy, EveryCopyHalfWritten) {
  const auto makeMachine = [] {
    auto machine = std::make_unique<sim::SimMachine>();
    machine->files().SetPartialCopyOnFailure(true);
    return machine;
  };
  const Scenario scenario{"PartialCopy", {true, true}, {}};
  const auto run = [&](sim::SimMachine& machine, const sim::InjectedFault& fault) {
    SCOPED_TRACE(Describe(fault));
    EngineBench bench(machine, scenario.parts);
    bench.host().Answer({Press::Yes});
    CheckRun(bench, bench.Update(), scenario, fault.occurrence == 0 ? 0 : 1);
  };
  const auto injected = sim::RunFailingEachCall(makeMachine, run, {"CopyFile"});
  std::printf("[ sweep    ] PartialCopy: %zu runs\n", injected.size());
}

// Faults during the rollback of a failed statement: every call the
// rollback makes, failed in turn. The run must end with the restore
// report, and the backup must stay whole.
TEST(FaultSweepRollback, EveryFailedRollbackCallIsReported) {
  const auto arrange = [](EngineBench& bench) {
    bench.firebird().failingStatement = 2;
    bench.host().Answer({Press::Yes});
  };
  // Between the backup and the rollback a run makes no file call (the
  // script runs in the server), so a file call that fails in a run that
  // still rolled back failed inside the rollback.
  int runs = 0;
  for (const char* kind :
       {"DeleteFile", "CopyFile", "ListFolder", "CreateFolderTree", "RemoveFolder", "SetAttributes", "FolderExists"}) {
    int calls = 0;
    {
      sim::SimMachine machine;
      EngineBench bench(machine);
      arrange(bench);
      ASSERT_EQ(bench.Update().message, "");
      calls = machine.faults().CallCount(kind);
    }
    for (int occurrence = 1; occurrence <= calls; ++occurrence) {
      sim::SimMachine machine;
      EngineBench bench(machine);
      arrange(bench);
      machine.faults().FailNth(kind, occurrence);
      const RunResult result = bench.Update();
      if (!bench.host().rolledBack) continue;  // the fault came before the rollback
      ++runs;
      SCOPED_TRACE(std::string(kind) + " #" + std::to_string(occurrence));
      const bool restored = result.message.empty();
      if (!restored) {
        EXPECT_EQ(result.message.rfind(kRestoreReport, 0), 0u) << result.message;
      }
      const auto& vars = bench.engine().Variables();
      EXPECT_EQ(SimInstallation::Snapshot(vars.BackupClientPath), SimInstallation::OldClientTree());
      EXPECT_EQ(SimInstallation::Snapshot(vars.BackupServerPath)["Velmora.fdb"], SimInstallation::kOldDatabase);
      // A database file the restore could not put back cannot go online;
      // the operator is then told how to do it.
      EXPECT_TRUE(!bench.firebird().shutDown || result.message.find(kOnlineAdvice) != std::string::npos ||
                  result.message.find(kLeftShutDown) != std::string::npos)
          << result.message;
      EXPECT_EQ(machine.faults().InjectedFailures(), 1);
    }
  }
  std::printf("[ sweep    ] Rollback: %d runs with a fault in the rollback\n", runs);
}

}  // namespace
}  // namespace updater::test
