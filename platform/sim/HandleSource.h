#pragma once

#include "platform/Handle.h"

namespace updater::platform::sim {

// Hands out handles unique across the whole simulated machine, so that a
// handle passed to the wrong interface is never accepted by accident.
class HandleSource {
 public:
  Handle Next() { return next_++; }

 private:
  Handle next_ = 0x100;
};

}  // namespace updater::platform::sim
