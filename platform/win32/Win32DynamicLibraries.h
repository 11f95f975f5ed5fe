#pragma once

#include "platform/DynamicLibraries.h"

namespace updater::platform::win32 {

// Libraries are looked for in the executable's folder and the system
// folders only, never in the current folder, so that a planted DLL in the
// operator's working folder cannot be loaded.
class Win32DynamicLibraries : public DynamicLibraries {
 public:
  Handle Load(const std::string& fileName) override;
  void* Symbol(Handle library, const std::string& name) override;
  void Unload(Handle library) override;
  std::string LastError() override;
};

}  // namespace updater::platform::win32
