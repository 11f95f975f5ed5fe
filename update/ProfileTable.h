#pragma once
// The four projects the updater knows, in one table for the window and the
// console, and the engine's values of each: the client library of this
// platform and the local server's prefix, which no project changes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/UpdateHost.h"

namespace updater {

struct ProjectEntry {
  std::string name;         // "Corvessa": the window's menu caption and file names
  std::string ProjectCode;  // what the confirmation question names
  std::string DatabaseFile;
  std::string ClientExe;
  std::int32_t FreeSpaceFactor = 2;
};

// Where the update reaches the server.
inline constexpr char kServerPrefix[] = "localhost/3051:";
// The default project, whose code alone is in mixed case.
inline constexpr char kDefaultProjectCode[] = "Velmora";

// The client library the platform loads.
const char* NativeClientLibrary();

// The projects in the order of the window's "Проект" menu, the default
// first.
const std::vector<ProjectEntry>& ProjectTable();

// The project whose code is exactly code; nullopt for any other text.
std::optional<ProjectEntry> FindProject(const std::string& code);

ProfileValues ProfileValuesOf(const ProjectEntry& project);

}  // namespace updater
