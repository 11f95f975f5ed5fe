#pragma once

// What the fault sweeps of whole update runs share: their scenarios and the
// checks every run must pass, whatever failed in it.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/engine/support/EngineRun.h"

namespace updater::test {

inline constexpr const char* kRestoreReport = "Восстановление каталогов программы завершено с ошибками";
inline constexpr const char* kOnlineAdvice = "Перевести базу данных в многопользовательский режим (Online)";
// A database kept in shutdown because its installation could not be restored.
inline constexpr const char* kLeftShutDown = "оставлена в однопользовательском режиме";
inline constexpr const char* kOnlineAborted =
    "невозможно перевести базу данных в многопользовательский режим";
// The program folder could not be renamed back after the lock check.
inline constexpr const char* kRenameLost = "критическая ошибка переименования";

// One of the sweeps' five runs: the parts installed, what the simulated
// server does differently, and how the run ends when no call fails.
struct Scenario {
  const char* name;
  InstallationParts parts;
  std::function<void(SimFirebird&)> arrange;
  RunOutcome clean;
};

// Its name, where a failure tells the parameter of a sweep.
inline void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The five: both parts, each alone, a statement of the script failing, the
// final online step failing.
const std::vector<Scenario>& SweepScenarios();

// The installation is old or new and never mixed (or the run reports what
// it could not restore), the database is online or the operator is told,
// the run's end and its typed outcome match its rollback flag and what it
// left, nothing is left open, and the injector failed expectedFaults calls.
// A run that could not rename the program folder back after its lock check
// leaves the installation whole under the other name, says so, and leaves
// its journal open: the recovery then puts the folder back (CheckRecovery).
void CheckRun(EngineBench& bench, const RunResult& result, const Scenario& scenario, int expectedFaults);

// What the recovery leaves after the run, no call failing any more. A run
// that closed its journal left nothing to recover; after one that did not,
// the program folder is back in its place, the installation old or new,
// the database online, the service running and the journal closed.
void CheckRecovery(EngineBench& bench, const Scenario& scenario);

}  // namespace updater::test
