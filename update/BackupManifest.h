#pragma once
// The list of what a verified backup holds: every file with its size and
// SHA-256, every link by name. It is written beside the backup once the
// backup is verified, and read again before a rollback or a recovery
// deletes a live folder: a backup that no longer matches its list (a file
// deleted to make room, a file changed, a file planted) must never replace
// the installation.

#include <string>
#include <vector>

#include "platform/Env.h"
#include "update/BackupCheck.h"

namespace updater {

// "<temporary tree>/backup.sha256" for the backup folder "<temporary tree>/Old".
std::string BackupManifestPath(const std::string& tempPath);

// Lists the backup folder and writes the list through to the disk. A file
// the backup's check has just read is listed as the check found it, and
// not read again. Raises GeneralError naming the file that could not be
// read or the list that could not be written.
void WriteBackupManifest(platform::Env& env, const std::string& backupFolder,
                         const std::string& manifestPath, const HashedFiles& checked = {});

// One line per difference between the backup folder and its list, naming
// the file; empty when the backup is whole.
std::vector<std::string> BackupDifferences(platform::Env& env, const std::string& backupFolder,
                                           const std::string& manifestPath);

}  // namespace updater
