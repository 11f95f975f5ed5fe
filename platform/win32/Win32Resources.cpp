#include "platform/win32/Win32Resources.h"

#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {

LoadedResource Win32Resources::Load(const std::string& type, const std::string& name) {
  // Resource names and types are plain Latin words; no code page applies.
  LoadedResource result;
  const HRSRC found = FindResourceA(nullptr, name.c_str(), type.c_str());
  if (found == nullptr) return result;
  // A loaded resource lives in the mapped image: it needs no unlock or free.
  const HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) {
    result.failure = ResourceFailure::kNotLoaded;
    return result;
  }
  const void* bytes = LockResource(loaded);
  const DWORD size = SizeofResource(nullptr, found);
  if (bytes == nullptr && size > 0) {
    result.failure = ResourceFailure::kNotLocked;
    return result;
  }
  result.failure = ResourceFailure::kNone;
  result.bytes.assign(static_cast<const char*>(bytes), size);
  return result;
}

}  // namespace updater::platform::win32
