#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fault/FaultInjector.h"

namespace updater::platform::fault {

// Which call a run fails: the occurrence-th call of the kind, counted from
// the start of the scenario. occurrence 0: the clean run.
struct InjectedFault {
  std::string kind;
  int occurrence = 0;
};

// Runs the scenario once on a fresh machine with no fault, counting its
// calls that can fail; then once more for every such call, each time on a
// fresh machine with exactly that call failing (the k-th call of a kind,
// for k = 1 .. the count of the clean run). The scenario checks its own
// outcome for the fault it is told. onlyKinds limits the sweep to some
// kinds. Returns the faults injected, in the order run.
// makeMachine() gives a std::unique_ptr to any machine whose faults() is the
// FaultInjector of its environment; scenario(machine, fault) runs on it.
template <typename MakeMachine, typename Scenario>
std::vector<InjectedFault> RunFailingEachCall(const MakeMachine& makeMachine, const Scenario& scenario,
                                              const std::set<std::string>& onlyKinds = {}) {
  std::map<std::string, int> callsInScenario;
  {
    const auto machine = makeMachine();
    const auto before = machine->faults().FailableCallCounts();
    scenario(*machine, InjectedFault{});
    for (const auto& [kind, count] : machine->faults().FailableCallCounts()) {
      const auto earlier = before.find(kind);
      const int calls = count - (earlier == before.end() ? 0 : earlier->second);
      if (calls > 0 && (onlyKinds.empty() || onlyKinds.count(kind) > 0)) callsInScenario[kind] = calls;
    }
  }
  std::vector<InjectedFault> injected;
  for (const auto& [kind, calls] : callsInScenario) {
    for (int occurrence = 1; occurrence <= calls; ++occurrence) {
      const auto machine = makeMachine();
      machine->faults().FailNth(kind, occurrence);
      const InjectedFault fault{kind, occurrence};
      scenario(*machine, fault);
      injected.push_back(fault);
    }
  }
  return injected;
}

}  // namespace updater::platform::fault
