#include "app/ProjectProfiles.h"

namespace updater::app {
namespace {

// The installations' default folders as each platform names them.
std::string DefaultFolderOf(const std::string& project) {
#ifdef _WIN32
  return "C:\\QPX\\" + project;
#else
  return "/opt/QPX/" + project;
#endif
}

ProfileEntry Entry(const std::string& caption, const std::string& code,
                   const std::string& defaultPassword) {
  ProfileEntry entry;
  entry.menuName = "mmProject_" + caption;
  entry.menuCaption = caption;
  entry.profile.ProjectCode = code;
  entry.profile.DatabaseFile = caption + ".fdb";
  entry.profile.ClientExe = caption + ".exe";
  entry.profile.DefaultProgramFolder = DefaultFolderOf(caption);
  entry.profile.DefaultPassword = defaultPassword;
  entry.profile.FreeSpaceFactor = 2;
  entry.profile.WindowCaption = std::string(kWindowCaptionPrefix) + caption;
  return entry;
}

}  // namespace

const char* NativeClientLibrary() {
#ifdef _WIN32
  return "fbclient.dll";
#else
  return "libfbclient.so.2";
#endif
}

std::vector<ProfileEntry> ProjectProfiles(const std::string& defaultPassword) {
  // The default project's code is in mixed case, the others in capitals:
  // the plain look at first display compares the code exactly.
  return {Entry("Velmora", kDefaultProjectCode, defaultPassword),
          Entry("Corvessa", "CORVESSA", defaultPassword),
          Entry("Dunmira", "DUNMIRA", defaultPassword),
          Entry("Brantel", "BRANTEL", defaultPassword)};
}

std::string DefaultProfileSettingsPath(const std::string& executableFolder) {
#ifdef _WIN32
  return executableFolder + "\\Updater_Velmora.ini";
#else
  (void)executableFolder;
  return "/etc/opt/QPX/velmora-updater.ini";
#endif
}

}  // namespace updater::app
