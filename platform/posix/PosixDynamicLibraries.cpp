/*
 * Turns dlopen's library pointers into Handle values and back again for symbol lookup and
 * unloading. A failed load or lookup stores its text in lastError_, which later successes leave in
 * place, so it tells something only right after a failure.
 */
#include "platform/posix/PosixDynamicLibraries.h"

#include <dlfcn.h>

namespace updater::platform {

Handle PosixDynamicLibraries::Load(const std::string& fileName) {
  // A name without a slash is searched by the loader's usual rules; the
  // current folder is never searched for it.
  void* library = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    lastError_ = error != nullptr ? error : "cannot load " + fileName;
    return kNoHandle;
  }
  return reinterpret_cast<Handle>(library);
}

void* PosixDynamicLibraries::Symbol(Handle library, const std::string& name) {
  if (library == kNoHandle) return nullptr;
  // Drops any older error, so the text read below belongs to this lookup; a symbol whose value is
  // null leaves none and gets the fallback.
  dlerror();
  void* symbol = dlsym(reinterpret_cast<void*>(library), name.c_str());
  if (symbol == nullptr) {
    const char* error = dlerror();
    lastError_ = error != nullptr ? error : "no symbol " + name;
  }
  return symbol;
}

void PosixDynamicLibraries::Unload(Handle library) {
  if (library != kNoHandle) dlclose(reinterpret_cast<void*>(library));
}

std::string PosixDynamicLibraries::LastError() { return lastError_; }

DynamicLibraries& DefaultDynamicLibraries() {
  static PosixDynamicLibraries libraries;
  return libraries;
}

}  // namespace updater::platform
