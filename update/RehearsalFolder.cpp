/*
 * Prepares the place where the server writes the rehearsal's copy. The path comes from the same
 * helper that names the run's journal, with a suffix of its own. A leftover folder has to be
 * removed before a new one is made, and a failed removal or hand-over to the server's user raises
 * GeneralError with the path in it.
 */
#include "update/RehearsalFolder.h"

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/FailureReason.h"
#include "update/BesideInstallation.h"
#include "update/FolderTrees.h"

namespace updater {

std::string RehearsalFolderPath(platform::Env& env, const std::string& programPath) {
  return PathBesideInstallation(env, programPath, ".rehearsal");
}

bool RemoveEarlierRehearsalFolder(platform::Env& env, const std::string& folder) {
  if (env.files.FileExists(folder)) {
    throw GeneralError("Something else than a rehearsal's folder lies at " + folder +
                       ": a file or a link. Remove it, or rehearse another installation.");
  }
  if (!env.files.FolderExists(folder)) return false;
  DeleteFolderTree(env, folder);
  // Success is judged by the folder being gone, not by anything DeleteFolderTree reports.
  if (env.files.FolderExists(folder)) {
    throw GeneralError(WithReason("The folder of an earlier rehearsal, " + folder + ", cannot be removed.",
                                  env.files.LastError()));
  }
  return true;
}

void MakeRehearsalFolder(platform::Env& env, const std::string& folder, const std::string& databaseFile) {
  CreateFolder(env, folder);
  const platform::Handle handle = env.files.OpenFolder(folder);
  const bool shared = handle != platform::kNoHandle &&
                      env.files.ShareFolderWithOwnerOf(handle, databaseFile);
  // Taken before CloseFolder, so that closing the handle cannot replace the reason of the failed
  // open or hand-over.
  const platform::SystemError reason = env.files.LastError();
  if (handle != platform::kNoHandle) env.files.CloseFolder(handle);
  if (!shared) {
    throw GeneralError(WithReason("The rehearsal's folder " + folder +
                                      " cannot be given to the server that writes " + databaseFile + ".",
                                  reason));
  }
}

}  // namespace updater
