#pragma once

#include <string>
#include <vector>

#include "core/MessagePump.h"

namespace updater {

// Records each time the window would have handled its messages, in one
// list with whatever else a test records there.
class RecordingPump : public MessagePump {
 public:
  explicit RecordingPump(std::vector<std::string>& events) : events_(events) {}
  void ProcessMessages() override { events_.push_back("pump"); }

 private:
  std::vector<std::string>& events_;
};

}  // namespace updater
