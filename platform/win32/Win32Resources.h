#pragma once

#include "platform/Resources.h"

namespace updater::platform::win32 {

// The executable's own resources, linked in through a resource script.
class Win32Resources : public Resources {
 public:
  LoadedResource Load(const std::string& type, const std::string& name) override;
};

}  // namespace updater::platform::win32
