#pragma once

// The Windows headers for the win32 platform and its tests. Windows names
// some ANSI/wide call pairs by macros (DeleteFile, MoveFile, OpenService...)
// that would rename the platform interfaces' methods of the same names, so
// they are undone here; the code calls the ANSI and wide forms by their full
// names.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winsvc.h>

#undef CopyFile
#undef DeleteFile
#undef GetDiskFreeSpace
#undef GetDriveType
#undef GetWindowsDirectory
#undef MoveFile
#undef OpenService
#undef StartService

#include "platform/Handle.h"

namespace updater::platform::win32 {

// Windows handles travel through the platform interfaces as the opaque
// platform::Handle; kNoHandle stands for each call's "no handle" (NULL, or
// INVALID_HANDLE_VALUE for files).
template <typename T>
Handle ToHandle(T windowsHandle) {
  return reinterpret_cast<Handle>(windowsHandle);
}

template <typename T>
T FromHandle(Handle handle) {
  return reinterpret_cast<T>(handle);
}

}  // namespace updater::platform::win32
