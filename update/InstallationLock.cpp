#include "update/InstallationLock.h"

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/FailureReason.h"
#include "update/BesideInstallation.h"

namespace updater {
namespace {

// Only a held lock means another updater: a lock file the platform refused
// (another user's, a link) is a planted obstacle the operator must remove,
// and waiting would not help.
std::string LockFailureMessage(const std::string& programPath, const std::string& lockPath,
                               const platform::SystemError& error) {
  if (error.kind == platform::ErrorKind::HeldByOtherProgram) {
    return "С программой в папке \"" + programPath +
           "\" уже работает другая программа обновления, или файл блокировки \"" + lockPath +
           "\" недоступен. Дождитесь окончания ее работы и повторите попытку.";
  }
  return WithReason("Файл блокировки \"" + lockPath + "\" программы в папке \"" + programPath +
                        "\" не может быть открыт программой обновления. Если он оставлен не "
                        "программой обновления, удалите его и повторите попытку.",
                    error);
}

}  // namespace

std::string InstallationLockPath(platform::Env& env, const std::string& programPath) {
  return PathBesideInstallation(env, programPath, ".lock");
}

InstallationLock::InstallationLock(platform::Env& env, const std::string& programPath)
    : env_(env), handle_(platform::kNoHandle) {
  const std::string lockPath = InstallationLockPath(env, programPath);
  handle_ = env.files.LockFile(lockPath);
  if (handle_ == platform::kNoHandle) {
    throw GeneralError(LockFailureMessage(programPath, lockPath, env.files.LastError()));
  }
}

InstallationLock::~InstallationLock() { env_.files.CloseFile(handle_); }

}  // namespace updater
