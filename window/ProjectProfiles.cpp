/*
 * Builds the window's menu entries from the engine's project table, one per row in table order,
 * and gives the settings file's path; _WIN32 selects the path style at compile time.
 */
#include "window/ProjectProfiles.h"

namespace updater::window {
namespace {

// The installations' default folders as each platform names them.
std::string DefaultFolderOf(const std::string& project) {
#ifdef _WIN32
  return "C:\\QPX\\" + project;
#else
  return "/opt/QPX/" + project;
#endif
}

}  // namespace

std::vector<ProfileEntry> ProjectProfiles(const std::string& defaultPassword) {
  std::vector<ProfileEntry> entries;
  for (const ProjectEntry& project : ProjectTable()) {
    ProfileEntry entry;
    // A project named A gets the object name mmProject_A, the caption A and a folder ending in A.
    entry.menuName = "mmProject_" + project.name;
    entry.menuCaption = project.name;
    entry.profile.ProjectCode = project.ProjectCode;
    entry.profile.DatabaseFile = project.DatabaseFile;
    entry.profile.ClientExe = project.ClientExe;
    entry.profile.DefaultProgramFolder = DefaultFolderOf(project.name);
    entry.profile.DefaultPassword = defaultPassword;
    entry.profile.FreeSpaceFactor = project.FreeSpaceFactor;
    entry.profile.WindowCaption = std::string(kWindowCaptionPrefix) + project.name;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// On Windows the folder must come without a trailing backslash, since one is added here; elsewhere
// the argument is ignored.
std::string DefaultProfileSettingsPath(const std::string& executableFolder) {
#ifdef _WIN32
  return executableFolder + "\\Updater_Velmora.ini";
#else
  (void)executableFolder;
  return "/etc/opt/QPX/velmora-updater.ini";
#endif
}

}  // namespace updater::window
