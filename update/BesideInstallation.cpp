/*
 * Builds the path from the folder with its trailing separator, which lets a root equal its
 * VolumeRoot and is otherwise cut off again.
 */
#include "update/BesideInstallation.h"

#include "core/Path.h"

namespace updater {

std::string PathBesideInstallation(platform::Env& env, const std::string& programPath,
                                   const std::string& suffix) {
  const std::string folder = WithTrailingSeparator(programPath);
  if (env.files.VolumeRoot(folder) == folder) return folder + "Velmora-update" + suffix;
  return folder.substr(0, folder.size() - 1) + suffix;
}

}  // namespace updater
