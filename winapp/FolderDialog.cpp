#include "winapp/FolderDialog.h"

#include <shlobj.h>

#include <vector>

#include "platform/win32/WideText.h"

namespace updater::winapp {
namespace {

using platform::win32::FromWide;
using platform::win32::ToWide;

// The wide calls take every folder name; BFFM_SETSELECTIONW is the wide
// form of BFFM_SETSELECTIONA.
int CALLBACK SelectInitialFolder(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// The application's enabled top-level windows, disabled while a modal
// dialog of the shell is open, and enabled again however it ends.
class OtherWindowsDisabled {
 public:
  OtherWindowsDisabled() {
    EnumThreadWindows(GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(&windows_));
    for (HWND window : windows_) EnableWindow(window, FALSE);
  }
  ~OtherWindowsDisabled() {
    for (HWND window : windows_) {
      if (IsWindow(window)) EnableWindow(window, TRUE);
    }
  }
  OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
  OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM list) {
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
      reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
  }
  std::vector<HWND> windows_;
};

}  // namespace

bool ChooseFolderInDialog(HWND owner, const std::string& caption, std::string& folder) {
  IMalloc* allocator = nullptr;
  if (SHGetMalloc(&allocator) != S_OK || allocator == nullptr) return false;
  auto* name = static_cast<wchar_t*>(allocator->Alloc(MAX_PATH * sizeof(wchar_t)));
  if (name == nullptr) {
    allocator->Release();
    return false;
  }
  name[0] = L'\0';
  const std::wstring title = ToWide(caption);
  const std::wstring initial = ToWide(folder);

  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.pidlRoot = nullptr;
  browse.pszDisplayName = name;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  if (!initial.empty()) {
    browse.lpfn = &SelectInitialFolder;
    browse.lParam = reinterpret_cast<LPARAM>(initial.c_str());
  }
  PIDLIST_ABSOLUTE chosen = nullptr;
  {
    const OtherWindowsDisabled disabled;
    chosen = SHBrowseForFolderW(&browse);
  }
  // The owner was disabled when the dialog closed: it gets the activation
  // back rather than another program.
  if (owner != nullptr) SetActiveWindow(owner);

  const bool confirmed = chosen != nullptr;
  if (confirmed) {
    if (!SHGetPathFromIDListW(chosen, name)) name[0] = L'\0';
    allocator->Free(chosen);
    folder = FromWide(name);
  }
  allocator->Free(name);
  allocator->Release();
  return confirmed;
}

}  // namespace updater::winapp
