#pragma once

namespace updater {

// Lets the window handle its pending messages (repaint the log pane) at the
// fixed points of a long operation. The console host and tests do nothing.
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  virtual void ProcessMessages() = 0;
};

class NoMessagePump : public MessagePump {
 public:
  void ProcessMessages() override {}
};

}  // namespace updater
