/*
 * Finds the density for a window, asking the window first and the screen second, and never returns
 * zero or less.
 */
#include "winapp/Dpi.h"

namespace updater::winapp {

int WindowDpi(HWND window) {
  // Looked up at run time: older systems' user32 lacks it.
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Static, so the lookup runs once; it stays null where the function is missing.
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && window != nullptr) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi != 0) return static_cast<int>(dpi);
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

}  // namespace updater::winapp
