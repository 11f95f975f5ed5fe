/*
 * Runs on a worker thread that finds the dialogs another thread shows, records what they display
 * and posts the input that ends them. Run takes the actions in order and waits for one new box per
 * action, reads its texts and buttons into a SeenBox, runs the callback, posts the action and
 * waits for the box to go. The worker fills seen_ and Seen() returns it after joining the thread,
 * so the list needs no lock; callReturned_ is atomic because both threads use it while the worker
 * runs.
 */
#include "tests/winapp/BoxDriver.h"

#include <algorithm>
#include <chrono>

#include "winapp/MessageBoxes.h"

namespace updater::winapptest {
namespace {

using namespace std::chrono_literals;

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  // #32770 is the system's window class for dialogs, message boxes among them. FALSE ends the
  // enumeration with the first visible one.
  if (std::wstring_view(className) == L"#32770" && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// Polls every 20 ms and gives up with null after 60 s or once callReturned is set. The handle in
// after is the box answered before; it is passed over so that one box does not use up two actions.
HWND WaitForBox(DWORD uiThread, HWND after, const std::atomic<bool>& callReturned) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!callReturned && std::chrono::steady_clock::now() < deadline) {
    HWND box = nullptr;
    EnumThreadWindows(uiThread, &FindBox, reinterpret_cast<LPARAM>(&box));
    if (box != nullptr && box != after) return box;
    std::this_thread::sleep_for(20ms);
  }
  return nullptr;
}

BOOL CALLBACK CollectButton(HWND child, LPARAM list) {
  wchar_t className[16] = {};
  GetClassNameW(child, className, 16);
  if (lstrcmpiW(className, L"Button") == 0 && IsWindowVisible(child)) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  }
  return TRUE;
}

// The box's buttons from left to right.
std::vector<HWND> ButtonsOf(HWND box) {
  std::vector<HWND> buttons;
  EnumChildWindows(box, &CollectButton, reinterpret_cast<LPARAM>(&buttons));
  // Enumeration does not follow position, so the left edges in screen coordinates give the order.
  std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  return buttons;
}

}  // namespace

// The thread starts in the initialiser list. thread_ is declared last in the class, so seen_ and
// callReturned_ are already built when Run uses them.
BoxDriver::BoxDriver(DWORD uiThread, std::vector<BoxAction> actions, std::function<void()> whileShown)
    : thread_(&BoxDriver::Run, this, uiThread, std::move(actions), std::move(whileShown)) {}

BoxDriver::~BoxDriver() {
  callReturned_ = true;
  if (thread_.joinable()) thread_.join();
}

const std::vector<SeenBox>& BoxDriver::Seen() {
  callReturned_ = true;
  if (thread_.joinable()) thread_.join();
  return seen_;
}

void BoxDriver::Run(DWORD uiThread, std::vector<BoxAction> actions, std::function<void()> whileShown) {
  HWND previous = nullptr;
  for (const BoxAction action : actions) {
    const HWND box = WaitForBox(uiThread, previous, callReturned_);
    if (box == nullptr) return;
    previous = box;
    // The box's own initialisation is done once its buttons have their
    // captions and one of them has the focus.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Waits at most 2 s, 200 turns of 10 ms, and then goes on with the last focus read.
    for (int i = 0; i < 200; ++i) {
      if (GetGUIThreadInfo(uiThread, &info) && info.hwndFocus != nullptr &&
          GetParent(info.hwndFocus) == box)
        break;
      std::this_thread::sleep_for(10ms);
    }
    SeenBox seen;
    seen.caption = TextOf(box);
    seen.text = TextOf(GetDlgItem(box, winapp::kMessageBoxTextId));
    const std::vector<HWND> buttons = ButtonsOf(box);
    for (HWND button : buttons) seen.buttons.push_back(TextOf(button));
    const UINT close = GetMenuState(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND);
    seen.closeBoxEnabled = close != static_cast<UINT>(-1) && (close & (MF_GRAYED | MF_DISABLED)) == 0;
    seen_.push_back(seen);
    if (whileShown) whileShown();
    switch (action) {
      case BoxAction::Enter:
      case BoxAction::Escape: {
        const WPARAM key = action == BoxAction::Enter ? VK_RETURN : VK_ESCAPE;
        PostMessageW(info.hwndFocus, WM_KEYDOWN, key, 1);
        // Bits 30 and 31 mark a key that was down and is now released; the low word is the repeat
        // count of 1.
        PostMessageW(info.hwndFocus, WM_KEYUP, key, 0xC0000001);
        break;
      }
      case BoxAction::CloseBox: PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); break;
      case BoxAction::FirstButton:
      case BoxAction::SecondButton: {
        const std::size_t index = action == BoxAction::FirstButton ? 0 : 1;
        if (index < buttons.size()) PostMessageW(buttons[index], BM_CLICK, 0, 0);
        break;
      }
    }
    // Gone before the next one is looked for. A box that the action did not
    // end is ended with its first button, so that the test fails rather
    // than waits for ever.
    for (int i = 0; i < 1000 && IsWindow(box) && IsWindowVisible(box); ++i)
      std::this_thread::sleep_for(10ms);
    if (IsWindow(box) && IsWindowVisible(box) && !buttons.empty()) {
      seen_.back().leftOpen = true;
      PostMessageW(buttons.front(), BM_CLICK, 0, 0);
      for (int i = 0; i < 500 && IsWindow(box) && IsWindowVisible(box); ++i)
        std::this_thread::sleep_for(10ms);
    }
  }
}

}  // namespace updater::winapptest
