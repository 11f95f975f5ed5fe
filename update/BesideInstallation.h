#pragma once
// Where the updater keeps what belongs to one installation but must not lie
// in it: the journal, the lock, a rehearsal's folder.

#include <string>

#include "platform/Env.h"

namespace updater {

// "<installation><suffix>" beside the program folder; "Velmora-update<suffix>"
// inside a volume root, which has nothing beside it.
std::string PathBesideInstallation(platform::Env& env, const std::string& programPath,
                                   const std::string& suffix);

}  // namespace updater
