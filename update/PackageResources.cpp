/*
 * Fetches resources through env.resources and hands their bytes back or writes them to a file,
 * turning each failure into a GeneralError; the two functions share no state.
 */
#include "update/PackageResources.h"

#include "core/Errors.h"

namespace updater {

std::string LoadTextResource(platform::Env& env, const std::string& name, const std::string& type) {
  platform::LoadedResource loaded = env.resources.Load(type, name);
  switch (loaded.failure) {
    // A member of a local is not moved by itself on return, so std::move spares a copy of the
    // bytes.
    case platform::ResourceFailure::kNone: return std::move(loaded.bytes);
    case platform::ResourceFailure::kNotFound: throw GeneralError("Не найден ресурс \"" + name + "\"!");
    case platform::ResourceFailure::kNotLoaded:
      throw GeneralError("Невозможно загрузить ресурс \"" + name + "\"!");
    // Leaves the switch for the throw below it, which also catches a failure value no case names.
    case platform::ResourceFailure::kNotLocked: break;
  }
  throw GeneralError("Невозможно заблокировать ресурс \"" + name + "\"!");
}

void SaveExeResource(platform::Env& env, const std::string& fileName, const std::string& name) {
  const std::string path = env.files.FullPath(fileName);
  const std::string resourceName = name.empty() ? std::string("files") : name;
  // The texts the Windows runtime gives these failures: a resource stream
  // reports any failure to reach the resource as not found.
  std::string failure;
  platform::LoadedResource loaded = env.resources.Load("EXEFILE", resourceName);
  // The file is written only after a successful load, so a missing resource leaves an existing
  // file untouched.
  if (loaded.failure != platform::ResourceFailure::kNone) {
    failure = "Resource " + resourceName + " not found";
  } else if (!env.files.WriteFile(path, loaded.bytes)) {
    failure = "Cannot create file " + path;
  } else {
    return;
  }
  throw GeneralError("Ошибка работы с ресурсом \"" + resourceName + "\"!\r" + failure);
}

}  // namespace updater
