#pragma once
// The project profiles as the window offers them: the engine's project
// table (update/ProfileTable.h) with what only the window shows, its menu
// entries, its captions, its default folders and password.

#include <cstdint>
#include <string>
#include <vector>

#include "update/ProfileTable.h"

namespace updater::window {

struct TProjectProfile {
  std::string ProjectCode;
  std::string DatabaseFile;
  std::string ClientExe;
  std::string DefaultProgramFolder;
  std::string DefaultPassword;
  std::int32_t FreeSpaceFactor = 2;
  std::string WindowCaption;
};

// Fixed texts of the window.
inline constexpr char kWindowCaptionPrefix[] = "Updater ПО ЛЕНТ ГК \"Норвик\": обновление проекта ";
inline constexpr char kChooseProjectCaption[] = "Updater ПО ЛЕНТ ГК \"Норвик\": выберите проект";

// The four profiles in the order of the "Проект" menu, the default first,
// with the menu captions. DefaultPassword is the one given: no password is
// built into the program.
struct ProfileEntry {
  std::string menuName;  // the menu item's object name
  std::string menuCaption;
  TProjectProfile profile;
};
std::vector<ProfileEntry> ProjectProfiles(const std::string& defaultPassword);

// The profile settings file: a default password for every profile, read by
// the window at start. The file is optional; without it, or without the
// setting, the password box starts empty.
std::string DefaultProfileSettingsPath(const std::string& executableFolder);

}  // namespace updater::window
