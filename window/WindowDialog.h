#pragma once
// A message box as the main window shows it: the engine's dialog request
// with the caption and the icon the window gives it.

#include <string>

#include "update/UpdateHost.h"

namespace updater::window {

struct WindowDialog {
  std::string caption;   // UTF-8
  bool withIcon = true;  // false: a plain message box without an icon
  DialogRequest request;
};

// The caption a standard message dialog of the kind carries: the
// platform's English one.
std::string StandardDialogCaption(DialogKind kind);

// The English caption of a standard button.
std::string StandardButtonCaption(DialogButton button);

}  // namespace updater::window
