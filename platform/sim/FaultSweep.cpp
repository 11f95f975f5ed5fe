/*
 * Counts how often each kind of failable call occurs in one clean run of the scenario, then runs
 * it again once per counted call with that call set to fail. Each run gets a new machine, so no
 * state carries over. The faults tried are returned in order.
 */
#include "platform/sim/FaultSweep.h"

namespace updater::platform::sim {

std::vector<InjectedFault> RunFailingEachCall(const MachineFactory& makeMachine,
                                              const FaultScenario& scenario,
                                              const std::set<std::string>& onlyKinds) {
  std::map<std::string, int> callsInScenario;
  {
    const auto machine = makeMachine();
    const auto before = machine->faults().FailableCallCounts();
    scenario(*machine, InjectedFault{});
    for (const auto& [kind, count] : machine->faults().FailableCallCounts()) {
      const auto earlier = before.find(kind);
      // Calls made while building the machine are subtracted: 5 now and 2 before leaves
      // occurrences 1 to 3.
      const int calls = count - (earlier == before.end() ? 0 : earlier->second);
      if (calls > 0 && (onlyKinds.empty() || onlyKinds.count(kind) > 0)) {
        callsInScenario[kind] = calls;
      }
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

}  // namespace updater::platform::sim
