#pragma once
// The window's message boxes: the system's standard box with the engine's
// buttons in their order, the English standard captions, and the answers
// that Enter, Esc and the close box give.

#include <windows.h>

#include "window/WindowDialog.h"

namespace updater::winapp {

// Modal to owner (may be none); the answer as the box was left.
DialogButton ShowMessageBox(HWND owner, const window::WindowDialog& dialog);

// The id of the static text that holds a standard box's message.
inline constexpr int kMessageBoxTextId = 0xFFFF;

}  // namespace updater::winapp
