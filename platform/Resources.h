#pragma once

#include <optional>
#include <string>

namespace updater::platform {

// The program's own named resources (type and name as the package names
// them, e.g. "TEXT"/"SCRIPT"), byte for byte.
class Resources {
 public:
  virtual ~Resources() = default;

  virtual std::optional<std::string> Find(const std::string& type, const std::string& name) = 0;
};

}  // namespace updater::platform
