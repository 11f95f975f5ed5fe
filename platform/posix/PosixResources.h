#pragma once

#include <string>

#include "platform/Resources.h"

namespace updater::platform {

// The resources stored at the end of a file (ResourceStore.h): by default
// the running executable itself.
class PosixResources : public Resources {
 public:
  // The running executable, /proc/self/exe.
  PosixResources();
  explicit PosixResources(std::string storeFile);

  LoadedResource Load(const std::string& type, const std::string& name) override;

 private:
  std::string storeFile_;
};

}  // namespace updater::platform
