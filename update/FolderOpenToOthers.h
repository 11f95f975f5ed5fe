#pragma once
// A run makes its temporary tree in the program folder and its journal and
// lock beside it, and reaches them by path again between its steps. Where
// other users may rename what lies in the program folder or in a folder on
// the way to it, such a user could swap any of them, or the program folder
// itself, for something of their own meanwhile and turn the run's next
// step against it. A run and a recovery refuse such a folder before they
// change anything; the check says the same.

#include <string>

#include "platform/Env.h"
#include "update/UpdateCheck.h"

namespace updater {

// The refusal, naming the folder and who besides the updater's user may
// change it; empty when nobody may.
std::string FolderOpenToOthersProblem(platform::Env& env, const std::string& programPath);

// Raises GeneralError with that refusal.
void RefuseFolderOpenToOthers(platform::Env& env, const std::string& programPath);

// The check's line on it.
CheckFinding FolderOpenToOthersFinding(platform::Env& env, const std::string& programPath);

}  // namespace updater
