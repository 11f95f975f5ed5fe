#include "update/ServerLock.h"

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/FailureReason.h"

namespace updater {
namespace {

// As with the installation's lock: only a held lock means another updater;
// a lock file that cannot be opened at all is an obstacle to remove.
std::string LockFailureMessage(const std::string& serviceName, const std::string& lockPath,
                               const platform::SystemError& error) {
  if (error.kind == platform::ErrorKind::HeldByOtherProgram) {
    return "Со службой FireBird-сервера \"" + serviceName +
           "\" уже работает другая программа обновления, или файл блокировки \"" + lockPath +
           "\" недоступен. Дождитесь окончания ее работы и повторите попытку.";
  }
  return WithReason("Файл блокировки \"" + lockPath + "\" службы FireBird-сервера \"" +
                        serviceName +
                        "\" не может быть открыт программой обновления. Если он оставлен не "
                        "программой обновления, удалите его и повторите попытку.",
                    error);
}

}  // namespace

std::string ServerLockPath(platform::Env& env, const std::string& serviceName) {
  return JoinPath(env.folders.ExecutableFolder(), serviceName + ".service.lock");
}

ServerLock::ServerLock(platform::Env& env, const std::string& serviceName) : env_(env) {
  if (serviceName.empty()) return;
  const std::string path = ServerLockPath(env, serviceName);
  handle_ = env.files.LockFile(path);
  if (handle_ == platform::kNoHandle) {
    throw GeneralError(LockFailureMessage(serviceName, path, env.files.LastError()));
  }
}

ServerLock::~ServerLock() {
  if (handle_ != platform::kNoHandle) env_.files.CloseFile(handle_);
}

}  // namespace updater
