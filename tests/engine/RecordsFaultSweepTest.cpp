// The run's own records failed in turn: every write of the operation log's
// file, every log call of the host, every write of the run journal, in the
// five scenarios of the sweep (the rollbacks among them). Whatever fails,
// the run ends as the sweep demands; and a journal it leaves open makes the
// recovery do the right thing: afterwards the installation is old or new,
// the database online, the service running and the journal closed.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "log/OperationLog.h"
#include "tests/engine/support/SweepChecks.h"

namespace updater::test {
namespace {

namespace sim = platform::sim;

enum class Record { LogFile, LogCall, Journal };

const char* NameOf(Record record) {
  switch (record) {
    case Record::LogFile: return "log file writes";
    case Record::LogCall: return "host log calls";
    case Record::Journal: return "journal writes";
  }
  return "";
}

void PrintTo(Record record, std::ostream* out) { *out << NameOf(record); }

// One run of a scenario, its host writing a real operation log on the
// machine, as the window and the console do.
class RecordsRun {
 public:
  explicit RecordsRun(const Scenario& scenario)
      : bench_(machine_, scenario.parts), log_(machine_.env(), pane_) {
    if (scenario.arrange) scenario.arrange(bench_.firebird());
    bench_.host().Answer({Press::Yes});
    bench_.host().alsoLogTo = [this](const std::string& line) { log_.SaveExceptionToLog(line); };
  }

  sim::SimMachine& machine() { return machine_; }
  EngineBench& bench() { return bench_; }
  const std::string& LogPath() const { return log_.FilePath(); }
  std::string JournalPath() { return bench_.JournalPath(); }

  RunResult Update() { return bench_.Update(); }

 private:
  sim::SimMachine machine_;
  EngineBench bench_;
  LinesPane pane_;
  OperationLog log_;
};

// The writes of the journal, by call.
constexpr const char* kJournalWrites[] = {"WriteFile", "AppendFile", "FlushFile"};

// How many records of the kind a clean run of the scenario writes: the
// occurrences the sweep fails in turn, by call kind.
std::map<std::string, int> CleanRecords(const Scenario& scenario, Record record) {
  RecordsRun run(scenario);
  run.Update();
  auto& faults = run.machine().faults();
  switch (record) {
    case Record::LogFile: return {{"AppendFile", faults.CallCountAt(run.LogPath(), "AppendFile")}};
    case Record::LogCall: return {{"SaveExceptionToLog", static_cast<int>(run.bench().host().log.size())}};
    case Record::Journal: {
      std::map<std::string, int> counts;
      for (const char* kind : kJournalWrites) counts[kind] = faults.CallCountAt(run.JournalPath(), kind);
      return counts;
    }
  }
  return {};
}

const char* TestNameOf(Record record) {
  switch (record) {
    case Record::LogFile: return "LogFile";
    case Record::LogCall: return "LogCall";
    case Record::Journal: return "Journal";
  }
  return "";
}

class RecordsFaultSweep : public ::testing::TestWithParam<std::tuple<Scenario, Record>> {};

TEST_P(RecordsFaultSweep, EveryFailedRecordLeavesTheRunRecoverable) {
  const auto& [scenario, record] = GetParam();
  int runs = 0;
  for (const auto& [kind, calls] : CleanRecords(scenario, record)) {
    for (int occurrence = 1; occurrence <= calls; ++occurrence) {
      SCOPED_TRACE(std::string(NameOf(record)) + ": " + kind + " #" + std::to_string(occurrence));
      RecordsRun run(scenario);
      auto& faults = run.machine().faults();
      switch (record) {
        case Record::LogFile:
          faults.FailNthAt(run.LogPath(), kind, occurrence, platform::ErrorKind::NoSpace);
          break;
        case Record::LogCall: run.bench().host().failingLogCall = occurrence; break;
        case Record::Journal:
          faults.FailNthAt(run.JournalPath(), kind, occurrence, platform::ErrorKind::NoSpace);
          break;
      }
      const RunResult result = run.Update();
      CheckRun(run.bench(), result, scenario, record == Record::LogCall ? 0 : 1);
      CheckRecovery(run.bench(), scenario);
      ++runs;
    }
  }
  std::printf("[ records  ] %s, %s: %d runs with one failed record each\n", scenario.name, NameOf(record),
              runs);
  EXPECT_GT(runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RecordsFaultSweep,
                         ::testing::Combine(::testing::ValuesIn(SweepScenarios()),
                                            ::testing::Values(Record::LogFile, Record::LogCall,
                                                              Record::Journal)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  TestNameOf(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace updater::test
