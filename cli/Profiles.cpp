/*
 * Keeps the fixed table of projects and turns an entry into the values the engine reads, adding
 * the client library and server prefix that are the same for all four.
 */
#include "cli/Profiles.h"

#include <array>

namespace updater::cli {

namespace {

#ifdef _WIN32
constexpr const char* kClientLibrary = "fbclient.dll";
#else
constexpr const char* kClientLibrary = "libfbclient.so.2";
#endif
constexpr const char* kServerPrefix = "localhost/3051:";

// Built on the first call and shared afterwards; callers get a reference to the one table.
const std::array<ProjectProfile, 4>& Profiles() {
  static const std::array<ProjectProfile, 4> profiles = {{
      {"Velmora", "Velmora.fdb", "Velmora.exe", 2},
      {"CORVESSA", "Corvessa.fdb", "Corvessa.exe", 2},
      {"DUNMIRA", "Dunmira.fdb", "Dunmira.exe", 2},
      {"BRANTEL", "Brantel.fdb", "Brantel.exe", 2},
  }};
  return profiles;
}

}  // namespace

std::optional<ProjectProfile> FindProfile(const std::string& code) {
  for (const ProjectProfile& profile : Profiles()) {
    // The comparison is case-sensitive: "velmora" finds nothing.
    if (profile.ProjectCode == code) return profile;
  }
  return std::nullopt;
}

ProfileValues ProfileValuesOf(const ProjectProfile& profile) {
  ProfileValues values;
  values.ClientLibrary = kClientLibrary;
  values.DatabaseFile = profile.DatabaseFile;
  values.ClientExe = profile.ClientExe;
  values.ServerPrefix = kServerPrefix;
  values.FreeSpaceFactor = profile.FreeSpaceFactor;
  values.ProjectCode = profile.ProjectCode;
  return values;
}

}  // namespace updater::cli
