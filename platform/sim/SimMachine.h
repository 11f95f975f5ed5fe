#pragma once

#include <string>

#include "platform/Env.h"
#include "platform/sim/FaultInjector.h"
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
// layer over one shared fault injector, with its files in a fresh temporary
// folder that lives as long as the machine. The executable folder and the
// current folder start as that folder, the Windows folder as Root/Windows
// (not created).
class SimMachine {
 public:
  SimMachine();
  ~SimMachine();
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  Env& env() { return env_; }
  // The machine's temporary folder, and a path inside it.
  const std::string& Root() const { return root_; }
  std::string PathIn(const std::string& relative) const;

  FaultInjector& faults() { return faults_; }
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
  FaultInjector faults_;
  HandleSource handles_;
  SimFolders folders_{faults_};
  SimServices services_{faults_, handles_};
  SimRegistry registry_{faults_, handles_};
  SimProcesses processes_{faults_, handles_, folders_};
  SimFileSystem files_{faults_, handles_, folders_};
  SimClock clock_{faults_};
  SimLibraries libraries_{faults_, handles_};
  SimResources resources_{faults_};
  Env env_{services_, registry_, processes_, files_, clock_, libraries_, resources_, folders_};
};

}  // namespace updater::platform::sim
