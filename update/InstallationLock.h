#pragma once
// Keeps a second updater away from an installation while a run or a mode
// command works on it. The lock file lies beside the program folder, not in
// it, so that it never stands in the way of the folder's rename; the system
// drops the lock when the process ends, however it ends.

#include <string>

#include "platform/Env.h"

namespace updater {

// The lock file of the program folder: "<folder>.lock" beside it, or
// "Velmora-update.lock" inside a volume root.
std::string InstallationLockPath(platform::Env& env, const std::string& programPath);

class InstallationLock {
 public:
  // Raises GeneralError naming the folder when another run holds it, and
  // with the reason (the user the file belongs to) when the lock file is
  // refused.
  InstallationLock(platform::Env& env, const std::string& programPath);
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

 private:
  platform::Env& env_;
  platform::Handle handle_;
};

}  // namespace updater
