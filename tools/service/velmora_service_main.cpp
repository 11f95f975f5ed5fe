// velmora-service: starts, stops and queries a service of the updater's
// service layer from the command line, for the setup script and the test
// fixtures. With --wait-port a start returns once the port accepts
// connections on localhost.
//
//   velmora-service start|stop|status <service> [--wait-port <port>] [--timeout-ms <ms>]
//
// Exit codes: 0 done (status: running or starting), 1 failed, 2 bad usage, 3 (status)
// stopped. A start of a running service and a stop of a stopped one are
// done, so that scripts can run it again and again.

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "core/Errors.h"
#include "platform/posix/registry/PosixRegistry.h"
#include "platform/posix/services/PosixServiceControl.h"
#include "tools/service/PortProbe.h"

namespace {

using servicetool::PortAnswers;

using updater::platform::Handle;
using updater::platform::kNoHandle;

int Usage() {
  std::cerr << "usage: velmora-service start|stop|status <service> [--wait-port <port>] "
               "[--timeout-ms <ms>]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string name = argv[2];
  int waitPort = 0;
  long timeoutMs = 30000;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    try {
      if (option == "--wait-port") {
        waitPort = std::stoi(argv[i + 1]);
      } else if (option == "--timeout-ms") {
        timeoutMs = std::stol(argv[i + 1]);
      } else {
        return Usage();
      }
    } catch (const std::exception&) {
      return Usage();
    }
  }
  if ((argc - 3) % 2 != 0 || waitPort < 0 || waitPort > 65535) return Usage();

  try {
    updater::platform::PosixRegistry registry;
    updater::platform::PosixServiceControl services(registry);
    const Handle manager = services.OpenManager("");
    const Handle service = services.OpenService(manager, name,
                                                updater::platform::kServiceQueryStatus |
                                                    updater::platform::kServiceStart |
                                                    updater::platform::kServiceStop);
    if (service == kNoHandle) {
      std::cerr << "velmora-service: no service " << name << " (registry " << registry.FilePath() << ")\n";
      return 1;
    }
    updater::platform::ServiceStatus status;
    services.QueryStatus(service, status);
    // A service that is starting (its process not yet listening) is there
    // to be stopped, and needs no second start.
    const bool stopped = status.currentState == updater::platform::kServiceStopped;
    const bool running = status.currentState == updater::platform::kServiceRunning;

    if (command == "status") {
      std::cout << name << (running ? " running\n" : stopped ? " stopped\n" : " starting\n");
      return stopped ? 3 : 0;
    }
    if (command == "stop") {
      if (!stopped && !services.StopService(service, status)) {
        std::cerr << "velmora-service: " << name << " does not stop\n";
        return 1;
      }
      return 0;
    }
    if (command != "start") return Usage();
    if (stopped && !services.StartService(service)) {
      std::cerr << "velmora-service: " << name << " does not start (see its log)\n";
      return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (waitPort != 0 && !PortAnswers(waitPort)) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::cerr << "velmora-service: " << name << " started, but port " << waitPort
                  << " does not answer\n";
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  } catch (const updater::GeneralError& error) {
    std::cerr << "velmora-service: " << error.what() << "\n";
    return 1;
  }
}
