#pragma once
// The libraries a run with a server part loads only after its downtime has
// begun: the script executor beside the updater and the Firebird client
// library the run resolved. Finding them missing before the database is
// shut down costs the operator nothing.

#include <string>

#include "platform/Env.h"
#include "update/uUpdate.h"

namespace updater {

// Loads and frees both libraries as the run would load them (the executor
// with its entry points, the client library with its calls); the operator's
// message for the first that cannot be loaded, else empty. Empty without a
// server part, whose run loads neither.
std::string LibrariesProblem(platform::Env& env, const RunVariables& vars);

}  // namespace updater
