#pragma once

#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {

// The security of a folder closed to other users: full access for SYSTEM,
// the Administrators and the owner, nothing inherited from the parent, and
// the same for everything created inside it.
class ClosedToOthers {
 public:
  ClosedToOthers();
  ~ClosedToOthers();
  ClosedToOthers(const ClosedToOthers&) = delete;
  ClosedToOthers& operator=(const ClosedToOthers&) = delete;

  // False (GetLastError tells why) when the descriptor could not be made.
  bool Ready() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace updater::platform::win32
