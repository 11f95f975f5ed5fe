#pragma once
// The files the updater writes and locks may lie where other users can
// create entries. A junction or symbolic link planted at the name, a file
// of another user that the updater would fill or that they keep open, or
// one that other users may change, is refused; the file is judged on the
// open handle, so that nothing can be swapped in between the check and the
// use.

#include <optional>
#include <string>

#include "platform/SystemError.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {

// Whether the owner is the user this program runs as, or the owner its new
// objects get (Administrators, for an elevated administrator).
bool IsCallersOwner(PSID owner);

// Whether the file or folder behind the handle (opened with READ_CONTROL)
// is the caller's own: not a junction or link, owned by the caller
// (IsCallersOwner), and no other user may change it (OpenToOthers). When
// not, GetLastError tells why: the system's code, or the refusal that
// ForeignFileRefusal tells.
bool IsCallersOwnEntry(HANDLE entry);

// How OpenCallersFile opens the file.
enum class CallersFileUse {
  Lock,    // read and write, shared with nobody, created closed to other users
  Write,   // write, others may read, created when missing and then closed
           // to others' changes (MakeReadOnlyToOthers)
  Append,  // append only, others may read, never created
};

// The open file, or INVALID_HANDLE_VALUE with GetLastError telling why:
// the system's code, or the refusal of another user's file or a reparse
// point that ForeignFileRefusal tells.
HANDLE OpenCallersFile(const std::wstring& path, CallersFileUse use);

// The refusal that the code stands for when OpenCallersFile or
// IsCallersOwnEntry refused a file on this thread, naming its owner;
// nullopt for any code the system set.
std::optional<SystemError> ForeignFileRefusal(DWORD code);

}  // namespace updater::platform::win32
