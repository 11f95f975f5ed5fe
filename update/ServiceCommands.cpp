#include "update/ServiceCommands.h"

#include "update/ServerLock.h"

namespace updater {

TFBServParams RunServiceCommand(platform::Env& env, const UpdateEngine& engine, ServiceCommand command,
                                const ShowPlainMessage& show) {
  // Rather than act on an empty record, the commands look for the server
  // themselves when no initialisation has.
  TFBServParams server;
  if (engine.HasServerParams()) {
    server = engine.ServerParams();
  } else {
    DetectFirebirdServer(env, server);
  }
  const ServerLock lock(env, server.ServiceName,
                        command == ServiceCommand::Start ? "запускает службу" : "останавливает службу");
  if (command == ServiceCommand::Start) {
    StartFirebirdService(env, server, true, show);
  } else {
    StopFirebirdService(env, server, true, show);
  }
  return server;
}

}  // namespace updater
