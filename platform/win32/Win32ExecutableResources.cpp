#include "platform/ExecutableResources.h"

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform {
namespace {

// Windows finds string names of resources by their upper-case spelling, the
// way it stores them (UpdateResourceW upper-cases them too); the names are
// written upper-case here so that what is stored never depends on that. The
// package's names are Latin words.
std::wstring StoredName(const std::string& name) {
  std::wstring wide = win32::ToWide(name);
  for (auto& c : wide) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return wide;
}

// The package's language: Russian, 1049.
constexpr WORD kPackageLanguage = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);

}  // namespace

bool WriteExecutableResources(const std::string& file, const std::vector<StoredResource>& resources) {
  const HANDLE update = BeginUpdateResourceW(win32::ToWide(file).c_str(), FALSE);
  if (update == nullptr) return false;
  for (const auto& resource : resources) {
    const std::wstring type = StoredName(resource.type);
    const std::wstring name = StoredName(resource.name);
    // UpdateResourceW takes the bytes as writable memory but only reads them.
    if (!UpdateResourceW(update, type.c_str(), name.c_str(), kPackageLanguage,
                         const_cast<char*>(resource.bytes.data()),
                         static_cast<DWORD>(resource.bytes.size()))) {
      EndUpdateResourceW(update, TRUE);  // discards every change
      return false;
    }
  }
  return EndUpdateResourceW(update, FALSE) != FALSE;
}

}  // namespace updater::platform
