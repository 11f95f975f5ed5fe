/*
 * Keeps resource bytes in a map keyed by type and name, both passed through UpperLatin on adding
 * and loading; a second Add under the same pair replaces the bytes.
 */
#include "platform/sim/SimResources.h"

#include "platform/sim/SimPath.h"

namespace updater::platform::sim {

void SimResources::Add(const std::string& type, const std::string& name, std::string bytes) {
  resources_[{UpperLatin(type), UpperLatin(name)}] = std::move(bytes);
}

LoadedResource SimResources::Load(const std::string& type, const std::string& name) {
  LoadedResource result;
  const auto found = resources_.find({UpperLatin(type), UpperLatin(name)});
  if (found == resources_.end()) return result;
  result.failure = ResourceFailure::kNone;
  result.bytes = found->second;
  return result;
}

}  // namespace updater::platform::sim
