#pragma once

#include <string>

#include "platform/Env.h"
#include "platform/fault/FaultInjectingEnv.h"
#include "platform/fault/FaultInjector.h"
#include "platform/sim/HandleSource.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimFolders.h"
#include "platform/sim/SimLibraries.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimResources.h"
#include "platform/sim/SimServices.h"

namespace updater::platform::sim {

// A simulated Windows machine for tests: every interface of the platform
// layer, with its files in a fresh temporary folder that lives as long as
// the machine. env() reaches it through one fault injector, faults(). The
// executable folder and the current folder start as that folder, the
// Windows folder as Root/Windows (not created).
class SimMachine {
 public:
  SimMachine();
  // The machine with another file system in place of the simulated one,
  // such as the real one of the system the tests run on: its files then
  // follow that system's rules, and the simulated sharing, attributes and
  // volumes of files() do not apply.
  explicit SimMachine(FileSystem& files);
  ~SimMachine();
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  Env& env() { return env_; }
  // The machine's temporary folder, and a path inside it.
  const std::string& Root() const { return root_; }
  std::string PathIn(const std::string& relative) const;

  fault::FaultInjector& faults() { return faults_; }
  // The file system as env() reaches it, for what the wrapper itself knows.
  fault::FaultInjectingFileSystem& envFiles() { return faultyEnv_.files(); }
  SimServices& services() { return services_; }
  SimRegistry& registry() { return registry_; }
  SimProcesses& processes() { return processes_; }
  SimFileSystem& files() { return files_; }
  SimClock& clock() { return clock_; }
  SimLibraries& libraries() { return libraries_; }
  SimResources& resources() { return resources_; }
  SimFolders& folders() { return folders_; }

  // The service's process holds the file open while the service is not
  // stopped (running, or on its way up or down), as a server holds its
  // database; a stopped service has released it.
  void HoldWhileServiceRuns(const std::string& service, const std::string& path);

 private:
  std::string root_;
  fault::FaultInjector faults_;
  HandleSource handles_;
  SimFolders folders_;
  SimServices services_{handles_};
  SimRegistry registry_{handles_};
  SimProcesses processes_{handles_, folders_};
  SimFileSystem files_{handles_, folders_};
  SimClock clock_;
  SimLibraries libraries_{handles_};
  SimResources resources_;
  Env inner_;
  fault::FaultInjectingEnv faultyEnv_{inner_, faults_};
  Env& env_ = faultyEnv_.env();
};

// The death of the simulated machine's process (see FaultInjector::CrashAtCall).
using fault::SimulatedCrash;

}  // namespace updater::platform::sim
