#pragma once
// The libraries a run with a server part loads only after its downtime has
// begun: the script executor beside the updater and the Firebird client
// library the run resolved. Finding them missing before the database is
// shut down costs the operator nothing.

#include <memory>
#include <string>

#include "fbclient/FbClientLibrary.h"

#include "platform/Env.h"
#include "update/uUpdate.h"

namespace updater {

// Loads both libraries as the run would load them (the executor with its
// entry points, the client library with its calls); the operator's message
// for the first that cannot be loaded, else empty. Empty without a server
// part, whose run loads neither. The client library is freed again, or,
// when keepClient is given and it loaded, handed over there.
std::string LibrariesProblem(platform::Env& env, const RunVariables& vars,
                             std::unique_ptr<fbclient::FbClientLibrary>* keepClient = nullptr);

}  // namespace updater
