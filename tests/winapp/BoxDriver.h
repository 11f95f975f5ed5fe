#pragma once
// Answers the message boxes that the window's thread shows, from a thread of
// its own, as an operator would: with a key, the close box or a button.

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace updater::winapptest {

enum class BoxAction { Enter, Escape, CloseBox, FirstButton, SecondButton };

// What a box showed when it was answered.
struct SeenBox {
  std::wstring caption;
  std::wstring text;
  std::vector<std::wstring> buttons;  // in their order on the box
  bool closeBoxEnabled = false;
  bool leftOpen = false;  // the action did not end it
};

class BoxDriver {
 public:
  // Answers the boxes of uiThread in turn with actions; before each answer
  // runs whileShown (on the driver's thread) with the box up.
  BoxDriver(DWORD uiThread, std::vector<BoxAction> actions, std::function<void()> whileShown = {});
  ~BoxDriver();
  BoxDriver(const BoxDriver&) = delete;
  BoxDriver& operator=(const BoxDriver&) = delete;

  // Called when the call that shows the boxes has returned, so that no
  // further box can come: waits for the driver to finish and returns the
  // boxes it saw.
  const std::vector<SeenBox>& Seen();

 private:
  void Run(DWORD uiThread, std::vector<BoxAction> actions, std::function<void()> whileShown);

  std::vector<SeenBox> seen_;
  std::atomic<bool> callReturned_{false};
  std::thread thread_;
};

}  // namespace updater::winapptest
