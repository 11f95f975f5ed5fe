#include "update/ServerLock.h"

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/FailureReason.h"

namespace updater {
namespace {

// Who holds the lock, beside it: the lock file itself cannot be read on
// Windows while it is held.
std::string HolderPath(const std::string& lockPath) { return lockPath + ".holder"; }

// As with the installation's lock: only a held lock means another updater;
// a lock file that cannot be opened at all is an obstacle to remove.
std::string LockFailureMessage(platform::Env& env, const std::string& serviceName,
                               const std::string& lockPath, const platform::SystemError& error) {
  if (error.kind == platform::ErrorKind::HeldByOtherProgram) {
    std::string holder;
    std::string message = "Со службой FireBird-сервера \"" + serviceName +
                          "\" уже работает другая программа обновления, или файл блокировки \"" + lockPath +
                          "\" недоступен. Дождитесь окончания ее работы и повторите "
                          "попытку.";
    if (env.files.ReadFile(HolderPath(lockPath), holder) && !holder.empty()) {
      message += "\rСлужбу держит: " + holder;
    }
    return message;
  }
  return WithReason("Файл блокировки \"" + lockPath + "\" службы FireBird-сервера \"" + serviceName +
                        "\" не может быть открыт программой обновления. Если он оставлен не "
                        "программой обновления, удалите его и повторите попытку.",
                    error);
}

}  // namespace

std::string ServerLockPath(platform::Env& env, const std::string& serviceName) {
  return JoinPath(env.folders.MachineLockFolder(), serviceName + ".service.lock");
}

ServerLock::ServerLock(platform::Env& env, const std::string& serviceName, const std::string& work)
    : env_(env) {
  if (serviceName.empty()) return;
  const std::string folder = env.folders.MachineLockFolder();
  // Closed to other users when made; another copy may make it meanwhile.
  if (!env.files.FolderExists(folder) && !env.files.CreateFolder(folder) &&
      !env.files.FolderExists(folder)) {
    throw GeneralError(
        WithReason("Папку блокировок \"" + folder + "\" программа обновления создать не может.",
                   env.files.LastError()));
  }
  const std::string path = ServerLockPath(env, serviceName);
  handle_ = env.files.LockFile(path);
  if (handle_ == platform::kNoHandle) {
    throw GeneralError(LockFailureMessage(env, serviceName, path, env.files.LastError()));
  }
  // An earlier holder's name is never told for this one: it goes first,
  // and a name that cannot be written is simply not told.
  const std::string holderPath = HolderPath(path);
  env.files.DeleteFile(holderPath);
  env.files.WriteFile(holderPath, "программа обновления " + env.folders.ExecutableFolder() + ", " + work);
}

// The holder's name stays: it is read only while the lock is held, and
// the next holder replaces it first.
ServerLock::~ServerLock() {
  if (handle_ != platform::kNoHandle) env_.files.CloseFile(handle_);
}

}  // namespace updater
