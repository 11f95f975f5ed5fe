#pragma once

// The administration calls on the application's database: who is attached,
// forced shutdown and return online. Each call checks its parameters,
// works, and releases everything it opened before it returns, also when it
// fails; failures raise GeneralError (fbclient::DatabaseError with the
// server's text for the server's refusals).

#include <string>
#include <vector>

#include "platform/Env.h"

namespace updater {

// Wait after the shutdown request, still attached to the service manager.
inline constexpr std::uint32_t kShutdownSettleMs = 2000;

// Fills users with the user names of the database's attachments, one per
// attachment, without this call's own (the first entry equal to userName,
// ignoring case). users is changed only when the request succeeded.
void GetAttachedUsers(platform::Env& env, const std::string& clientLibrary,
                      const std::string& database, const std::string& userName,
                      const std::string& password, const std::string& roleName,
                      std::vector<std::string>& users);

void SetDatabaseShutdown(platform::Env& env, const std::string& clientLibrary,
                         const std::string& database, const std::string& userName,
                         const std::string& password);

void SetDatabaseOnline(platform::Env& env, const std::string& clientLibrary,
                       const std::string& database, const std::string& userName,
                       const std::string& password);

}  // namespace updater
