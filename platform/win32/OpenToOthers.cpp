#include "platform/win32/OpenToOthers.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace updater::platform::win32 {
namespace {

constexpr SID_IDENTIFIER_AUTHORITY kNtAuthority = SECURITY_NT_AUTHORITY;
constexpr SID_IDENTIFIER_AUTHORITY kCreatorAuthority = SECURITY_CREATOR_SID_AUTHORITY;

bool IsWellKnown(PSID sid, const SID_IDENTIFIER_AUTHORITY& authority,
                 std::initializer_list<DWORD> subAuthorities) {
  if (std::memcmp(GetSidIdentifierAuthority(sid)->Value, authority.Value, sizeof authority.Value) != 0 ||
      *GetSidSubAuthorityCount(sid) != subAuthorities.size()) {
    return false;
  }
  DWORD index = 0;
  for (const DWORD value : subAuthorities) {
    if (*GetSidSubAuthority(sid, index++) != value) return false;
  }
  return true;
}

// The accounts that may change the caller's own records: who owns them,
// whom the program runs as, and those who may change anything anyway.
// OWNER RIGHTS stands for the owner, CREATOR OWNER for nobody on the object
// itself.
bool IsTrusted(PSID sid, PSID owner, PSID caller) {
  return (owner != nullptr && EqualSid(sid, owner)) || (caller != nullptr && EqualSid(sid, caller)) ||
         IsWellKnown(sid, kNtAuthority, {SECURITY_LOCAL_SYSTEM_RID}) ||
         IsWellKnown(sid, kNtAuthority, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}) ||
         IsWellKnown(sid, kCreatorAuthority, {SECURITY_CREATOR_OWNER_RID}) ||
         IsWellKnown(sid, kCreatorAuthority, {SECURITY_CREATOR_OWNER_RIGHTS_RID});
}

// Where the account's SID starts in an allowing entry of a kind read here;
// 0 for any other kind.
std::size_t SidOffset(const ACE_HEADER* entry) {
  switch (entry->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: return offsetof(ACCESS_ALLOWED_ACE, SidStart);
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
      // The object's and the inherited object's type come first, each only
      // when its flag says so.
      const std::size_t flagsAt = offsetof(ACCESS_ALLOWED_OBJECT_ACE, Flags);
      if (entry->AceSize < flagsAt + sizeof(DWORD)) return 0;
      DWORD flags = 0;
      std::memcpy(&flags, reinterpret_cast<const BYTE*>(entry) + flagsAt, sizeof flags);
      return flagsAt + sizeof(DWORD) + ((flags & ACE_OBJECT_TYPE_PRESENT) ? sizeof(GUID) : 0) +
             ((flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) ? sizeof(GUID) : 0);
    }
    default: return 0;
  }
}

// The entry's account, or nullptr when the entry is not of a kind read here
// or its SID does not fit in it.
PSID AccountOf(const ACE_HEADER* entry) {
  const std::size_t offset = SidOffset(entry);
  // A SID's fixed part (revision, count, authority) before its counted
  // sub-authorities.
  constexpr std::size_t kSidFixedPart = 8;
  if (offset == 0 || entry->AceSize < offset + kSidFixedPart) return nullptr;
  const auto sid = reinterpret_cast<PSID>(const_cast<BYTE*>(reinterpret_cast<const BYTE*>(entry) + offset));
  const BYTE count = reinterpret_cast<const BYTE*>(sid)[1];
  if (entry->AceSize < offset + kSidFixedPart + count * sizeof(DWORD) || !IsValidSid(sid)) return nullptr;
  return sid;
}

}  // namespace

bool IsDenyingEntry(BYTE type) {
  return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
         type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

bool LetsOthersChange(const ACE_HEADER* entry, PSID owner, PSID caller) {
  if ((entry->AceFlags & INHERIT_ONLY_ACE) || IsDenyingEntry(entry->AceType)) return false;
  // Every kind of entry carries its access mask right after the header.
  if (entry->AceSize < sizeof(ACE_HEADER) + sizeof(ACCESS_MASK)) return true;
  ACCESS_MASK mask = 0;
  std::memcpy(&mask, reinterpret_cast<const BYTE*>(entry) + sizeof(ACE_HEADER), sizeof mask);
  if ((mask & kWriteLikeRights) == 0) return false;
  const PSID account = AccountOf(entry);
  return account == nullptr || !IsTrusted(account, owner, caller);
}

bool OpenToOthers(const ACL* dacl, PSID owner, PSID caller) {
  if (dacl == nullptr) return true;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(const_cast<ACL*>(dacl), index, &entry)) return true;
    if (LetsOthersChange(static_cast<const ACE_HEADER*>(entry), owner, caller)) return true;
  }
  return false;
}

}  // namespace updater::platform::win32
