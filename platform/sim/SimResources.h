#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/Resources.h"
#include "platform/sim/FaultInjector.h"

namespace updater::platform::sim {

// Named resources by type and name, compared case-insensitively as Windows
// resource names are.
class SimResources : public Resources {
 public:
  explicit SimResources(FaultInjector& faults) : faults_(faults) {}

  void Add(const std::string& type, const std::string& name, std::string bytes);

  // Faults: "FindResource", "LoadResource", "LockResource".
  LoadedResource Load(const std::string& type, const std::string& name) override;

 private:
  FaultInjector& faults_;
  std::map<std::pair<std::string, std::string>, std::string> resources_;
};

}  // namespace updater::platform::sim
