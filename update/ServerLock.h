#pragma once
// Keeps the service menu's stop and start away from a Firebird server while
// another updater works on it: a stop in the middle of a run would pull the
// server from under its script or its database copy. Runs on installations
// and service commands take it alike, keyed by the service's name; the lock
// file lies in the updater's own folder, where the window and the console
// of one package both find it, and the system drops it when the process
// ends, however it ends.

#include <string>

#include "platform/Env.h"

namespace updater {

// "<updater's folder>/<service name>.service.lock".
std::string ServerLockPath(platform::Env& env, const std::string& serviceName);

class ServerLock {
 public:
  // Holds nothing for a server without a service (a client-only machine).
  // Raises GeneralError naming the service and the lock file when another
  // updater holds it.
  ServerLock(platform::Env& env, const std::string& serviceName);
  ~ServerLock();
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;

 private:
  platform::Env& env_;
  platform::Handle handle_ = platform::kNoHandle;
};

}  // namespace updater
