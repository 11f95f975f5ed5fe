#include "platform/posix/PosixResources.h"

#include "platform/posix/ResourceStore.h"

namespace updater::platform {

PosixResources::PosixResources() : storeFile_("/proc/self/exe") {}

PosixResources::PosixResources(std::string storeFile) : storeFile_(std::move(storeFile)) {}

std::optional<std::string> PosixResources::Find(const std::string& type, const std::string& name) {
  return FindStoredResource(storeFile_, type, name);
}

}  // namespace updater::platform
