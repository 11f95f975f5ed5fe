#pragma once

#include <time.h>

namespace powercut {

// The time that a change stamps on a node, as the kernel's would.
inline timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

}  // namespace powercut
