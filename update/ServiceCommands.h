#pragma once
// The service menu's start and stop of the Firebird service, which the
// window and the console give alike: on the server that the engine's last
// initialisation found, or, before any, on the one the registry names now.

#include "platform/Env.h"
#include "server/uFbService.h"
#include "update/uUpdate.h"

namespace updater {

enum class ServiceCommand { Start, Stop };

// Carries the command out, show confirming success to the operator; raises
// GeneralError with the operator's message, also when another updater holds
// the server (ServerLock.h). Returns the server it acted on.
TFBServParams RunServiceCommand(platform::Env& env, const UpdateEngine& engine, ServiceCommand command,
                                const ShowPlainMessage& show);

}  // namespace updater
