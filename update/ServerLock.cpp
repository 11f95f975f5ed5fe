#include "update/ServerLock.h"

#include "core/Errors.h"
#include "core/Path.h"

namespace updater {

std::string ServerLockPath(platform::Env& env, const std::string& serviceName) {
  return JoinPath(env.folders.ExecutableFolder(), serviceName + ".service.lock");
}

ServerLock::ServerLock(platform::Env& env, const std::string& serviceName) : env_(env) {
  if (serviceName.empty()) return;
  const std::string path = ServerLockPath(env, serviceName);
  handle_ = env.files.LockFile(path);
  if (handle_ == platform::kNoHandle) {
    throw GeneralError("Со службой FireBird-сервера \"" + serviceName +
                       "\" уже работает другая программа обновления, или файл блокировки \"" +
                       path + "\" недоступен. Дождитесь окончания ее работы и повторите попытку.");
  }
}

ServerLock::~ServerLock() {
  if (handle_ != platform::kNoHandle) env_.files.CloseFile(handle_);
}

}  // namespace updater
