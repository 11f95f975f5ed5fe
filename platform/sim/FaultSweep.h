#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/SimMachine.h"

namespace updater::platform::sim {

// Which call a run fails: the occurrence-th call of the kind, counted from
// the start of the scenario. occurrence 0: the clean run.
struct InjectedFault {
  std::string kind;
  int occurrence = 0;
};

using MachineFactory = std::function<std::unique_ptr<SimMachine>()>;
using FaultScenario = std::function<void(SimMachine&, const InjectedFault&)>;

// Runs the scenario once on a fresh machine with no fault, counting its
// calls that can fail; then once more for every such call, each time on a
// fresh machine with exactly that call failing (the k-th call of a kind,
// for k = 1 .. the count of the clean run). The scenario checks its own
// outcome for the fault it is told. onlyKinds limits the sweep to some
// kinds. Returns the faults injected, in the order run.
std::vector<InjectedFault> RunFailingEachCall(const MachineFactory& makeMachine,
                                              const FaultScenario& scenario,
                                              const std::set<std::string>& onlyKinds = {});

}  // namespace updater::platform::sim
