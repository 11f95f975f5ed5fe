/*
 * Keeps the fixed project table and turns an entry into the engine's profile values, adding the
 * client library chosen at compile time and the common server prefix.
 */
#include "update/ProfileTable.h"

namespace updater {
namespace {

// The file names come from the name, not the code: "Corvessa" with code "CORVESSA" gets
// Corvessa.fdb and Corvessa.exe.
ProjectEntry Project(const std::string& name, const std::string& code) {
  return {name, code, name + ".fdb", name + ".exe", 2};
}

}  // namespace

const char* NativeClientLibrary() {
#ifdef _WIN32
  return "fbclient.dll";
#else
  return "libfbclient.so.2";
#endif
}

const std::vector<ProjectEntry>& ProjectTable() {
  // Built once, on the first call, so the returned reference stays valid until the program exits.
  static const std::vector<ProjectEntry> projects = {
      Project("Velmora", kDefaultProjectCode), Project("Corvessa", "CORVESSA"),
      Project("Dunmira", "DUNMIRA"), Project("Brantel", "BRANTEL")};
  return projects;
}

std::optional<ProjectEntry> FindProject(const std::string& code) {
  for (const ProjectEntry& project : ProjectTable()) {
    // Case counts: "CORVESSA" is found, "Corvessa" is not. The caller gets a copy of the entry.
    if (project.ProjectCode == code) return project;
  }
  return std::nullopt;
}

ProfileValues ProfileValuesOf(const ProjectEntry& project) {
  ProfileValues values;
  values.ClientLibrary = NativeClientLibrary();
  values.DatabaseFile = project.DatabaseFile;
  values.ClientExe = project.ClientExe;
  values.ServerPrefix = kServerPrefix;
  values.FreeSpaceFactor = project.FreeSpaceFactor;
  values.ProjectCode = project.ProjectCode;
  return values;
}

}  // namespace updater
