/*
 * Builds the Linux implementations on the first DefaultEnv call and returns the same Env, wired to
 * them, on every call.
 */
#include "platform/Env.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixFolders.h"
#include "platform/posix/PosixProcesses.h"
#include "platform/posix/registry/PosixRegistry.h"
#include "platform/posix/PosixResources.h"
#include "platform/posix/services/PosixServiceControl.h"

namespace updater::platform {
namespace {

// One instance of each Linux implementation, for the whole program run.
struct PosixEnv {
  PosixRegistry registry;
  PosixServiceControl services{registry};
  PosixProcesses processes;
  PosixFileSystem files;
  PosixClock clock;
  PosixResources resources;
  PosixFolders folders;
  // Members are initialised in declaration order, so env must stay last, and registry ahead of
  // services, which is constructed from it.
  Env env{services, registry, processes, files, clock, DefaultDynamicLibraries(), resources, folders};
};

}  // namespace

Env& DefaultEnv() {
  static PosixEnv posix;
  return posix.env;
}

}  // namespace updater::platform
