#include "update/InstallationLock.h"

#include "core/Errors.h"
#include "core/Path.h"

namespace updater {

std::string InstallationLockPath(platform::Env& env, const std::string& programPath) {
  const std::string folder = WithTrailingSeparator(programPath);
  if (env.files.VolumeRoot(folder) == folder) return folder + "Velmora-update.lock";
  return folder.substr(0, folder.size() - 1) + ".lock";
}

InstallationLock::InstallationLock(platform::Env& env, const std::string& programPath)
    : env_(env), handle_(env.files.LockFile(InstallationLockPath(env, programPath))) {
  if (handle_ == platform::kNoHandle) {
    throw GeneralError("С программой в папке \"" + programPath +
                       "\" уже работает другая программа обновления, или файл блокировки \"" +
                       InstallationLockPath(env, programPath) +
                       "\" недоступен. Дождитесь окончания ее работы и повторите попытку.");
  }
}

InstallationLock::~InstallationLock() { env_.files.CloseFile(handle_); }

}  // namespace updater
