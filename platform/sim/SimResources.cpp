#include "platform/sim/SimResources.h"

#include "platform/sim/SimPath.h"

namespace updater::platform::sim {

void SimResources::Add(const std::string& type, const std::string& name, std::string bytes) {
  resources_[{UpperLatin(type), UpperLatin(name)}] = std::move(bytes);
}

std::optional<std::string> SimResources::Find(const std::string& type, const std::string& name) {
  if (faults_.Fails("Find")) return std::nullopt;
  const auto found = resources_.find({UpperLatin(type), UpperLatin(name)});
  if (found == resources_.end()) return std::nullopt;
  return found->second;
}

}  // namespace updater::platform::sim
