// The updater program on Windows: the main window over this machine, until
// the window is closed.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <string>

#include "core/Errors.h"
#include "platform/Env.h"
#include "platform/ProcessHardening.h"
#include "platform/win32/WideText.h"
#include "window/ProjectProfiles.h"
#include "winapp/Win32MainWindow.h"

namespace {

// The program file's full path, however long.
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

// COM for the shell's folder dialog, for the program's whole run.
class ComInitialized {
 public:
  ComInitialized() : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComInitialized() {
    if (initialized_) CoUninitialize();
  }
  ComInitialized(const ComInitialized&) = delete;
  ComInitialized& operator=(const ComInitialized&) = delete;

 private:
  bool initialized_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  updater::platform::HardenProcess();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES |
                                                     ICC_ANIMATE_CLASS | ICC_PROGRESS_CLASS |
                                                     ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  const ComInitialized com;
  try {
    updater::platform::Env& env = updater::platform::DefaultEnv();
    updater::window::MainWindowSetup setup;
    setup.executablePath = ExecutablePath();
    setup.profileSettingsPath = updater::window::DefaultProfileSettingsPath(env.folders.ExecutableFolder());
    updater::winapp::Win32MainWindow frmMain(env, setup, [] { PostQuitMessage(0); });
    frmMain.Behaviour().ApplyDefaultProfile();
    frmMain.Show(showCommand);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!frmMain.HandleDialogKey(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    return static_cast<int>(message.wParam);
  } catch (const std::exception& error) {
    // The window could not be made: there is no application title yet.
    MessageBoxW(nullptr, updater::platform::win32::ToWide(updater::MessageOf(error)).c_str(),
                L"Updater_Velmora", MB_OK | MB_ICONERROR);
    return 1;
  }
}
