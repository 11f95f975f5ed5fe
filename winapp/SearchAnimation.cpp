/*
 * Walks a short list of AVI resources and stops at the first one the control opens.
 */
#include "winapp/SearchAnimation.h"

#include <commctrl.h>

#include <initializer_list>

namespace updater::winapp {

bool OpenSearchAnimation(HWND animation, HMODULE shell32) {
  if (shell32 == nullptr) return false;
  for (const int resource : {152, 151, 150}) {
    // A resource that is missing, or that the control refuses, just moves the search on.
    if (FindResourceW(shell32, MAKEINTRESOURCEW(resource), L"AVI") == nullptr) continue;
    if (SendMessageW(animation, ACM_OPENW, reinterpret_cast<WPARAM>(shell32),
                     reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(resource))) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace updater::winapp
