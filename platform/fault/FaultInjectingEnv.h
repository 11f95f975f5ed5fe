#pragma once

#include "platform/Env.h"
#include "platform/fault/FaultInjectingFileSystem.h"
#include "platform/fault/FaultInjectingInterfaces.h"
#include "platform/fault/FaultInjector.h"

namespace updater::platform::fault {

// Any environment (the simulated machine, the real one, or a mix), with
// every call through env() counted and failed as the injector says, as
// LevelDB's fault-injection Env wraps the real one.
class FaultInjectingEnv {
 public:
  FaultInjectingEnv(Env& inner, FaultInjector& faults)
      : services_(inner.services, faults),
        registry_(inner.registry, faults),
        processes_(inner.processes, faults),
        files_(inner.files, faults),
        clock_(inner.clock, faults),
        libraries_(inner.libraries, faults),
        resources_(inner.resources, faults),
        folders_(inner.folders, faults) {}
  FaultInjectingEnv(const FaultInjectingEnv&) = delete;
  FaultInjectingEnv& operator=(const FaultInjectingEnv&) = delete;

  Env& env() { return env_; }
  FaultInjectingFileSystem& files() { return files_; }

 private:
  FaultInjectingServices services_;
  FaultInjectingRegistry registry_;
  FaultInjectingProcesses processes_;
  FaultInjectingFileSystem files_;
  CountingClock clock_;
  FaultInjectingLibraries libraries_;
  FaultInjectingResources resources_;
  FaultInjectingFolders folders_;
  Env env_{services_, registry_, processes_, files_, clock_, libraries_, resources_, folders_};
};

}  // namespace updater::platform::fault
