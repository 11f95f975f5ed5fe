/*
 * Rewrites a file's DACL so that accounts other than the trusted ones lose their rights to change
 * it but keep the rest. The present DACL is read first and left alone if it already passes
 * OpenToOthers. Otherwise the entries worth keeping are copied out, a full-access entry for the
 * owner is added, and a new list is built in memory and set on the file in one call.
 */
#include "platform/win32/ReadOnlyToOthers.h"

#include <aclapi.h>

#include <cstddef>
#include <vector>

#include "platform/win32/OpenToOthers.h"

namespace updater::platform::win32 {
namespace {

struct Entry {
  std::vector<BYTE> bytes;
  bool denying;
};

// SidStart is already the first part of the SID, so the size is its offset plus the SID's length.
// For a 12-byte SID that is 8 + 12 = 20 bytes.
std::vector<BYTE> AllowingEntry(PSID account, ACCESS_MASK mask) {
  const DWORD sidSize = GetLengthSid(account);
  std::vector<BYTE> bytes(offsetof(ACCESS_ALLOWED_ACE, SidStart) + sidSize);
  auto* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(bytes.data());
  entry->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  entry->Header.AceSize = static_cast<WORD>(bytes.size());
  entry->Mask = mask;
  CopySid(sidSize, &entry->SidStart, account);
  return bytes;
}

// The entries the file keeps, as its own: what passes on to children means
// nothing on a file, and an entry that lets others change it keeps only its
// other rights, or goes when it cannot be cut (a kind not read here).
std::vector<Entry> KeptEntries(const ACL* dacl, PSID owner, PSID caller) {
  std::vector<Entry> kept;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* found = nullptr;
    if (!GetAce(const_cast<ACL*>(dacl), index, &found)) break;
    const auto* header = static_cast<const ACE_HEADER*>(found);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    // A copy, because the descriptor that holds the original is freed before the new list is
    // built.
    Entry entry{std::vector<BYTE>(static_cast<const BYTE*>(found),
                                  static_cast<const BYTE*>(found) + header->AceSize),
                IsDenyingEntry(header->AceType)};
    auto* copy = reinterpret_cast<ACE_HEADER*>(entry.bytes.data());
    copy->AceFlags &= static_cast<BYTE>(
        ~(INHERITED_ACE | OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE));
    if (LetsOthersChange(header, owner, caller)) {
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      auto* allowing = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry.bytes.data());
      // An entry with read and FILE_WRITE_DATA keeps read; one with only GENERIC_WRITE ends at 0
      // and is dropped.
      allowing->Mask &= ~kWriteLikeRights;
      if (allowing->Mask == 0) continue;
    }
    kept.push_back(std::move(entry));
  }
  return kept;
}

}  // namespace

// The handle needs READ_CONTROL to read the security and WRITE_DAC to set it. On false,
// GetLastError holds the reason.
bool MakeReadOnlyToOthers(HANDLE file, PSID caller) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetSecurityInfo(file, SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                     nullptr, &dacl, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) {
    SetLastError(read);
    return false;
  }
  if (!OpenToOthers(dacl, owner, caller)) {
    LocalFree(descriptor);
    return true;
  }
  std::vector<Entry> entries;
  if (dacl == nullptr) {
    // No DACL lets everyone do anything: everyone keeps reading.
    static SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
      entries.push_back({AllowingEntry(everyone, FILE_ALL_ACCESS & ~kWriteLikeRights), false});
      FreeSid(everyone);
    }
  } else {
    entries = KeptEntries(dacl, owner, caller);
  }
  // Denials first, as Windows orders them, then the owner's full access,
  // then what the others keep.
  std::vector<BYTE> ownersEntry = AllowingEntry(owner, FILE_ALL_ACCESS);
  LocalFree(descriptor);
  std::size_t size = sizeof(ACL) + ownersEntry.size();
  for (const Entry& entry : entries) size += entry.bytes.size();
  std::vector<BYTE> buffer(size);
  auto* rewritten = reinterpret_cast<ACL*>(buffer.data());
  // The DS revision is needed because kept entries may be of the object kinds.
  bool made = InitializeAcl(rewritten, static_cast<DWORD>(size), ACL_REVISION_DS) != FALSE;
  const auto add = [&](std::vector<BYTE>& bytes) {
    // MAXDWORD appends at the end, so the order of the calls is the order of the list. After one
    // failure the remaining adds are skipped, which leaves that failure's error code in place.
    made = made &&
           AddAce(rewritten, ACL_REVISION_DS, MAXDWORD, bytes.data(), static_cast<DWORD>(bytes.size()));
  };
  for (Entry& entry : entries) {
    if (entry.denying) add(entry.bytes);
  }
  add(ownersEntry);
  for (Entry& entry : entries) {
    if (!entry.denying) add(entry.bytes);
  }
  if (!made) return false;
  // Protecting the DACL keeps the parent folder's inheritable entries from being merged back in,
  // which could return the rights just removed.
  const DWORD written = SetSecurityInfo(file, SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, rewritten, nullptr);
  if (written != ERROR_SUCCESS) {
    SetLastError(written);
    return false;
  }
  return true;
}

}  // namespace updater::platform::win32
