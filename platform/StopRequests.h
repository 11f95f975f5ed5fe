#pragma once

namespace updater::platform {

// While one lives, the requests to end this program no longer end it at
// once but are kept, for a long operation to ask between its steps and to
// clean up before it ends: Ctrl+C, the terminal closed and the system's
// polite end (SIGINT, SIGHUP, SIGTERM) on Linux; Ctrl+C and Ctrl+Break on
// Windows, where the console's close still ends the program after a few
// seconds, whatever it does. At most one lives at a time.
class StopRequestWatch {
 public:
  StopRequestWatch();
  ~StopRequestWatch();
  StopRequestWatch(const StopRequestWatch&) = delete;
  StopRequestWatch& operator=(const StopRequestWatch&) = delete;

  // Whether a request came since the watch began.
  bool Requested() const;
};

}  // namespace updater::platform
