/*
 * Passes the file and resources on unchanged to the resource store and returns its result.
 */
#include "platform/ExecutableResources.h"
#include "platform/posix/ResourceStore.h"

namespace updater::platform {

bool WriteExecutableResources(const std::string& file, const std::vector<StoredResource>& resources) {
  return WriteResourceStore(file, resources);
}

}  // namespace updater::platform
