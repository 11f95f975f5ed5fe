#pragma once

#include <string>

#include "platform/Resources.h"

namespace updater::platform::win32 {

// The resources of an executable, linked in through a resource script or
// written by the package builder: by default the running program's own.
class Win32Resources : public Resources {
 public:
  Win32Resources() = default;
  // Another executable file, loaded as data only: none of its code runs. A
  // file that Windows cannot load as an executable holds no resources.
  explicit Win32Resources(const std::string& executableFile);
  ~Win32Resources() override;
  Win32Resources(const Win32Resources&) = delete;
  Win32Resources& operator=(const Win32Resources&) = delete;

  LoadedResource Load(const std::string& type, const std::string& name) override;

 private:
  void* module_ = nullptr;  // HMODULE; null for the running program
  bool loaded_ = false;     // whether module_ is ours to free
};

}  // namespace updater::platform::win32
