#pragma once
// The shell's folder-browse dialog, opened on the folder the box holds.

#include <windows.h>

#include <string>

namespace updater::winapp {

// The dialog with the caption, owned by owner, the whole shell namespace as
// its root and folder (may be empty) selected; true with the confirmed
// folder's path in folder. The application's other windows are disabled
// while it is open.
bool ChooseFolderInDialog(HWND owner, const std::string& caption, std::string& folder);

}  // namespace updater::winapp
