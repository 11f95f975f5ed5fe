/*
 * Passes each resource request to LoadStoredResource, together with the store file's path, which
 * is chosen once when the object is constructed.
 */
#include "platform/posix/PosixResources.h"

#include "platform/posix/ResourceStore.h"

namespace updater::platform {

PosixResources::PosixResources() : storeFile_("/proc/self/exe") {}

PosixResources::PosixResources(std::string storeFile) : storeFile_(std::move(storeFile)) {}

LoadedResource PosixResources::Load(const std::string& type, const std::string& name) {
  return LoadStoredResource(storeFile_, type, name);
}

}  // namespace updater::platform
