#pragma once

#include "platform/Clock.h"
#include "platform/DynamicLibraries.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/ServiceControl.h"

namespace updater::platform {

// The whole operating-system boundary. Everything above the platform layer
// reaches the system only through one of these.
struct Env {
  ServiceControl& services;
  Registry& registry;
  Processes& processes;
  FileSystem& files;
  Clock& clock;
  DynamicLibraries& libraries;
  Resources& resources;
  Folders& folders;
};

// The real machine this program was built for (posix or win32). Lives for
// the whole program run.
Env& DefaultEnv();

}  // namespace updater::platform
