#pragma once

#include <string>

#include "platform/Handle.h"

namespace updater::platform {

class DynamicLibraries {
 public:
  virtual ~DynamicLibraries() = default;

  // kNoHandle on failure; LastError then tells why.
  virtual Handle Load(const std::string& fileName) = 0;
  // nullptr when the library has no such symbol.
  virtual void* Symbol(Handle library, const std::string& name) = 0;
  virtual void Unload(Handle library) = 0;
  virtual std::string LastError() = 0;
};

// The loader of the machine this program was built for (posix or win32).
// Lives for the whole program run.
DynamicLibraries& DefaultDynamicLibraries();

}  // namespace updater::platform
