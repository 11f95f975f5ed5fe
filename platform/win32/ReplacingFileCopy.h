#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace updater::platform::win32 {

// Copies a file as CopyFileW does (bytes, attributes, times), but into a
// temporary file beside the target that then replaces the target, so the
// target is either the old file or the complete copy, never a part of one
// (a disk that fills up half-way). Like CopyFileW it refuses a read-only
// target and, with failIfExists, any existing one. False, with the target
// untouched, on every failure; GetLastError tells why. progress hears the
// bytes as CopyFileIn's does.
bool CopyFileReplacing(const std::wstring& from, const std::wstring& to, bool failIfExists,
                       const FileSystem::CopiedBytes& progress = {});

}  // namespace updater::platform::win32
