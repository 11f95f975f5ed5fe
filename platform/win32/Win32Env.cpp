/*
 * Builds the one Env of the process over the Windows implementations, on the first call, and hands
 * out the same object afterwards.
 */
#include "platform/Env.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Folders.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Resources.h"
#include "platform/win32/Win32ServiceControl.h"

namespace updater::platform {

Env& DefaultEnv() {
  // Statics are destroyed in reverse order, so these, declared before env, outlive it; keep env
  // last.
  static win32::Win32ServiceControl services;
  static win32::Win32Registry registry;
  static win32::Win32Processes processes;
  static win32::Win32FileSystem files;
  static win32::Win32Clock clock;
  static win32::Win32Resources resources;
  static win32::Win32Folders folders;
  static Env env{services,  registry, processes, files, clock, DefaultDynamicLibraries(),
                 resources, folders};
  return env;
}

}  // namespace updater::platform
