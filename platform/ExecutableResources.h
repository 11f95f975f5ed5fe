#pragma once

// Resources written into an executable file that is not running: how the
// package builder puts a package into an updater and the client files into
// the self-extractor. On Windows these are the file's Windows resources
// (language 1049); on Linux the resource store at its end (ResourceStore.h).

#include <string>
#include <vector>

namespace updater::platform {

struct StoredResource {
  std::string type;
  std::string name;
  std::string bytes;
};

// Adds the resources to the executable, replacing any of the same type and
// name (on Linux the whole store is replaced). False when the file cannot be
// read or written; the file may then be damaged, so callers work on a copy.
bool WriteExecutableResources(const std::string& file, const std::vector<StoredResource>& resources);

}  // namespace updater::platform
