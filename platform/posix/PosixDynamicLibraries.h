#pragma once

#include "platform/DynamicLibraries.h"

namespace updater::platform {

// dlopen with every symbol bound at load time, so a library missing one of
// its own dependencies fails here and not at the first call.
class PosixDynamicLibraries : public DynamicLibraries {
 public:
  Handle Load(const std::string& fileName) override;
  void* Symbol(Handle library, const std::string& name) override;
  void Unload(Handle library) override;
  std::string LastError() override;

 private:
  std::string lastError_;
};

}  // namespace updater::platform
