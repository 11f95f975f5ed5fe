#pragma once
// The window's design values are pixels at 96 dots per inch; a display set
// to another density gets them scaled.

#include <windows.h>

namespace updater::winapp {

inline constexpr int kDesignDpi = 96;

// The density the window is drawn at: the window's own where the system
// tells it (per-monitor awareness, Windows 10 1607 and later), else the
// screen's.
int WindowDpi(HWND window);

inline int Scaled(int designValue, int dpi) { return MulDiv(designValue, dpi, kDesignDpi); }

}  // namespace updater::winapp
