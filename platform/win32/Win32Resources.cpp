#include "platform/win32/Win32Resources.h"

#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {

std::optional<std::string> Win32Resources::Find(const std::string& type, const std::string& name) {
  // Resource names and types are plain Latin words; no code page applies.
  const HRSRC found = FindResourceA(nullptr, name.c_str(), type.c_str());
  if (found == nullptr) return std::nullopt;
  const HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) return std::nullopt;
  const void* bytes = LockResource(loaded);
  const DWORD size = SizeofResource(nullptr, found);
  if (bytes == nullptr && size > 0) return std::nullopt;
  return std::string(static_cast<const char*>(bytes), size);
}

}  // namespace updater::platform::win32
