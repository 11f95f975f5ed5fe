/*
 * Offers the platform's fault sweep for simulated machines: a factory builds the machine for a
 * run, and the scenario receives it with the fault in force. An empty set of kinds, the default,
 * means no restriction by kind.
 */
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fault/FaultSweep.h"
#include "platform/sim/SimMachine.h"

namespace updater::platform::sim {

using fault::InjectedFault;
using MachineFactory = std::function<std::unique_ptr<SimMachine>()>;
using FaultScenario = std::function<void(SimMachine&, const InjectedFault&)>;

// The fault sweep (fault::RunFailingEachCall) over simulated machines.
inline std::vector<InjectedFault> RunFailingEachCall(const MachineFactory& makeMachine,
                                                     const FaultScenario& scenario,
                                                     const std::set<std::string>& onlyKinds = {}) {
  return fault::RunFailingEachCall(makeMachine, scenario, onlyKinds);
}

}  // namespace updater::platform::sim
