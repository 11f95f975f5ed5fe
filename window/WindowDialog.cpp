/*
 * Maps dialog kinds and buttons to fixed English captions.
 */
#include "window/WindowDialog.h"

namespace updater::window {

std::string StandardDialogCaption(DialogKind kind) {
  switch (kind) {
    case DialogKind::Warning: return "Warning";
    case DialogKind::Error: return "Error";
    case DialogKind::Information: break;
  }
  // Reached by Information and by any value outside the cases above, so every path returns a
  // caption.
  return "Information";
}

std::string StandardButtonCaption(DialogButton button) {
  switch (button) {
    case DialogButton::Yes: return "&Yes";
    case DialogButton::No: return "&No";
    case DialogButton::Ok: break;
  }
  return "OK";
}

}  // namespace updater::window
