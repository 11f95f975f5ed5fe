#pragma once
// A record or tree that some other user may change is not the caller's own,
// even when the caller owns it: that user could have rewritten it since.
// Linux tells this by the group and other write bits; Windows by the
// entries of the object's DACL.

#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {

// The rights that let their holder change a file or folder, what it holds,
// or who may: the generic ones too, as an entry may carry them unmapped.
inline constexpr ACCESS_MASK kWriteLikeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                                FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE |
                                                WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
                                                MAXIMUM_ALLOWED;

// Whether an entry of this kind denies rather than allows.
bool IsDenyingEntry(BYTE type);

// Whether the DACL entry lets someone other than the object's owner, the
// caller's user, the system or the administrators change the object. An
// entry that only passes on to what is created inside (inherit-only) and a
// denying entry never do; an entry of a kind not read here does whenever it
// carries a write-like right, as it may allow.
bool LetsOthersChange(const ACE_HEADER* entry, PSID owner, PSID caller);

// Whether any entry of the DACL lets others change the object. No DACL at
// all (nullptr) lets everyone do anything.
bool OpenToOthers(const ACL* dacl, PSID owner, PSID caller);

}  // namespace updater::platform::win32
