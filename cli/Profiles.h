#pragma once
// The four project profiles the updater knows, and the values of the
// active one that the engine reads. The console takes the folder from its
// command line and the password from a file or the environment, so the
// window's default folder and password are not part of its table.

#include <cstdint>
#include <optional>
#include <string>

#include "update/UpdateHost.h"

namespace updater::cli {

struct ProjectProfile {
  std::string ProjectCode;
  std::string DatabaseFile;
  std::string ClientExe;
  std::int32_t FreeSpaceFactor = 2;
};

// The profile whose code is exactly code; nullopt for any other text.
std::optional<ProjectProfile> FindProfile(const std::string& code);

// The engine's view of a profile: with the client library of this
// platform and the local server's prefix, which no profile changes.
ProfileValues ProfileValuesOf(const ProjectProfile& profile);

}  // namespace updater::cli
