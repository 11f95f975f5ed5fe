#pragma once
// Where a rehearsal lets the server copy the live database: a folder of
// its own beside the installation, as the journal lies, never inside it.

#include <string>

#include "platform/Env.h"

namespace updater {

// "<installation>.rehearsal" beside the program folder;
// "Velmora-update.rehearsal" inside a volume root.
std::string RehearsalFolderPath(platform::Env& env, const std::string& programPath);

// Removes what a rehearsal that died left in the folder, never following a
// link; the caller holds the installation's lock, so no other rehearsal of
// it runs meanwhile. Returns whether there was anything. Raises
// GeneralError naming what could not be removed, or a link or a file in
// the folder's place.
bool RemoveEarlierRehearsalFolder(platform::Env& env, const std::string& folder);

// Makes the folder, closed to every user but the one the database server
// writes databaseFile as, and the administrators. Raises GeneralError.
void MakeRehearsalFolder(platform::Env& env, const std::string& folder, const std::string& databaseFile);

}  // namespace updater
