#include "platform/win32/Win32Resources.h"

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {

// Mapped as an image, not as plain data: a file cut short inside its
// resources is then refused as a whole instead of read past its end.
Win32Resources::Win32Resources(const std::string& executableFile)
    : module_(LoadLibraryExW(ToWide(executableFile).c_str(), nullptr,
                             LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE)),
      loaded_(true) {}

Win32Resources::~Win32Resources() {
  if (loaded_ && module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

LoadedResource Win32Resources::Load(const std::string& type, const std::string& name) {
  // Resource names and types are plain Latin words; no code page applies.
  LoadedResource result;
  if (loaded_ && module_ == nullptr) return result;
  const auto module = static_cast<HMODULE>(module_);
  const HRSRC found = FindResourceA(module, name.c_str(), type.c_str());
  if (found == nullptr) return result;
  // A loaded resource lives in the mapped image: it needs no unlock or free.
  const HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) {
    result.failure = ResourceFailure::kNotLoaded;
    return result;
  }
  const void* bytes = LockResource(loaded);
  const DWORD size = SizeofResource(module, found);
  if (bytes == nullptr && size > 0) {
    result.failure = ResourceFailure::kNotLocked;
    return result;
  }
  result.failure = ResourceFailure::kNone;
  result.bytes.assign(static_cast<const char*>(bytes), size);
  return result;
}

}  // namespace updater::platform::win32
