// The updater window in its branded look, for the picture of the Windows
// window in docs/window.md (scripts/windows-window-screenshot.sh): the program itself
// takes the plain look at its first display, since it starts with the
// default profile, and offers no other profile in its menu. This one opens
// the same window over this machine with the second profile of the table
// chosen before that display, and keeps it until it is closed. It carries
// the package's pictures as the updater does (put in with velmora-package).

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <string>

#include "core/Errors.h"
#include "platform/Env.h"
#include "platform/win32/WideText.h"
#include "window/ProjectProfiles.h"
#include "winapp/Win32MainWindow.h"

namespace {

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return updater::platform::win32::FromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES |
                                                     ICC_ANIMATE_CLASS | ICC_PROGRESS_CLASS |
                                                     ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  int exitCode = 1;
  try {
    updater::platform::Env& env = updater::platform::DefaultEnv();
    updater::window::MainWindowSetup setup;
    setup.executablePath = ExecutablePath();
    setup.profileSettingsPath = updater::window::DefaultProfileSettingsPath(env.folders.ExecutableFolder());
    updater::winapp::Win32MainWindow window(env, setup, [] { PostQuitMessage(0); });
    window.Behaviour().ApplyDefaultProfile();
    window.Behaviour().ProjectEntryClick(1);
    window.Show(showCommand);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!window.HandleDialogKey(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    exitCode = static_cast<int>(message.wParam);
  } catch (const std::exception& error) {
    MessageBoxW(nullptr, updater::platform::win32::ToWide(updater::MessageOf(error)).c_str(),
                L"velmora-branded-window", MB_OK | MB_ICONERROR);
  }
  if (com) CoUninitialize();
  return exitCode;
}
