#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/Resources.h"

namespace updater::platform::sim {

// Named resources by type and name, compared case-insensitively as Windows
// resource names are.
class SimResources : public Resources {
 public:
  void Add(const std::string& type, const std::string& name, std::string bytes);

  LoadedResource Load(const std::string& type, const std::string& name) override;

 private:
  std::map<std::pair<std::string, std::string>, std::string> resources_;
};

}  // namespace updater::platform::sim
