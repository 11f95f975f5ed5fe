#pragma once
// Keeps the service menu's stop and start, and other updaters, away from a
// Firebird server while an updater works on it: a stop in the middle of a
// run would pull the server from under its script or its database copy.
// The four applications may share one server, each with a copy of the
// updater of its own, so the lock belongs to the machine: runs on
// installations and service commands of every copy take it alike, keyed by
// the service's name, in the machine's lock folder. The system drops it
// when the process ends, however it ends.

#include <string>

#include "platform/Env.h"

namespace updater {

// "<machine's lock folder>/<service name>.service.lock".
std::string ServerLockPath(platform::Env& env, const std::string& serviceName);

class ServerLock {
 public:
  // Holds nothing for a server without a service (a client-only machine).
  // work says what the holder does ("обновление /opt/QPX/Velmora"), for
  // the refusal that another updater then gets. Raises GeneralError naming
  // the service, the lock file and, where it can be read, the holder and
  // its work, when another updater holds it.
  ServerLock(platform::Env& env, const std::string& serviceName, const std::string& work);
  ~ServerLock();
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;

 private:
  platform::Env& env_;
  platform::Handle handle_ = platform::kNoHandle;
};

}  // namespace updater
