// The DACL rule on DACLs made in memory, entry kind by entry kind: the
// kinds and flags no file system here keeps (object and callback entries,
// unknown kinds, a SID cut short) are read as Windows would hand them over.

#include "platform/win32/OpenToOthers.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <cstring>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace updater::platform::win32 {
namespace {

// The first three accounts differ only in their last number, 1001 to 1003, so a comparison that
// ignored it would take kOther for the owner.
constexpr const wchar_t* kOwner = L"S-1-5-21-1-2-3-1001";
constexpr const wchar_t* kCaller = L"S-1-5-21-1-2-3-1002";
constexpr const wchar_t* kOther = L"S-1-5-21-1-2-3-1003";
constexpr const wchar_t* kEveryone = L"S-1-1-0";
constexpr const wchar_t* kUsers = L"S-1-5-32-545";
constexpr const wchar_t* kSystem = L"S-1-5-18";
constexpr const wchar_t* kAdministrators = L"S-1-5-32-544";
constexpr const wchar_t* kCreatorOwner = L"S-1-3-0";
constexpr const wchar_t* kOwnerRights = L"S-1-3-4";

// Used with WRITE_DAC, which must open even for the owner, and with kRead, which must not.
constexpr BYTE kUnknownKind = 0x7f;
// Holds read and execute bits but no right to change anything, so adding one write right to it
// leaves that right as the only reason for an open result.
constexpr ACCESS_MASK kRead = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// Windows allocates the converted SID with LocalAlloc, so it is copied and freed here. Pointers
// into the returned vector hold only while the vector lives.
std::vector<BYTE> SidBytes(const wchar_t* text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(text, &sid)) throw std::runtime_error("not a SID");
  const BYTE* start = static_cast<const BYTE*>(sid);
  // A SID takes 8 bytes plus 4 for each subauthority: 12 for kSystem, 28 for kOwner with its five.
  std::vector<BYTE> bytes(start, start + GetLengthSid(sid));
  LocalFree(sid);
  return bytes;
}

// Filled by position, so the order of the fields matters: a trailing "0, 4" means no object types
// and four bytes cut. Plain entries give just the first four.
struct Entry {
  BYTE kind;
  BYTE flags;
  ACCESS_MASK mask;
  const wchar_t* account;
  // Object entries: how many of the object type GUIDs follow the flags.
  int objectTypes = 0;
  // Bytes taken off the end, so that the SID no longer fits.
  int cut = 0;
};

// These kinds carry a flags field, and possibly GUIDs, between the mask and the SID. Any other
// kind is laid out as a plain entry, kUnknownKind included.
bool IsObjectKind(BYTE kind) {
  return kind == ACCESS_ALLOWED_OBJECT_ACE_TYPE || kind == ACCESS_DENIED_OBJECT_ACE_TYPE ||
         kind == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE;
}

void Append(std::vector<BYTE>& bytes, const void* data, std::size_t size) {
  const auto* start = static_cast<const BYTE*>(data);
  bytes.insert(bytes.end(), start, start + size);
}

// Lays out header, mask, the object part if there is one, then the SID. For kOwner a plain entry
// takes 4 + 4 + 28 = 36 bytes; an object entry with two types takes 4 + 4 + 4 + 32 + 28 = 72.
std::vector<BYTE> EntryBytes(const Entry& entry) {
  std::vector<BYTE> bytes(sizeof(ACE_HEADER));
  Append(bytes, &entry.mask, sizeof entry.mask);
  if (IsObjectKind(entry.kind)) {
    // A reader finds the SID by these flags, so they must agree with the number of GUIDs appended
    // below. With 0 the SID follows the flags at once.
    const DWORD flags = entry.objectTypes == 0 ? 0
                        : entry.objectTypes == 1
                            ? ACE_OBJECT_TYPE_PRESENT
                            : ACE_OBJECT_TYPE_PRESENT | ACE_INHERITED_OBJECT_TYPE_PRESENT;
    Append(bytes, &flags, sizeof flags);
    const GUID type{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (int n = 0; n < entry.objectTypes; ++n) Append(bytes, &type, sizeof type);
  }
  const std::vector<BYTE> sid = SidBytes(entry.account);
  bytes.insert(bytes.end(), sid.begin(), sid.end());
  // Cutting before the size is written makes AceSize agree with the shortened entry, while the SID
  // still claims its full length. For kOwner with a cut of 4, the entry shrinks from 36 to 32
  // bytes and leaves 24 for a SID of 28. Cuts should stay multiples of four, since entries in an
  // ACL are DWORD aligned.
  bytes.resize(bytes.size() - entry.cut);
  // Taken only after the last change of size, because a growing vector may move its bytes.
  auto* header = reinterpret_cast<ACE_HEADER*>(bytes.data());
  header->AceType = entry.kind;
  header->AceFlags = entry.flags;
  header->AceSize = static_cast<WORD>(bytes.size());
  return bytes;
}

// Puts the entries back to back behind the ACL header, in the order given. No entries still give a
// valid header with a count of 0, which is an empty DACL and not a missing one.
std::vector<BYTE> AclBytes(const std::vector<Entry>& entries) {
  std::vector<BYTE> bytes(sizeof(ACL));
  for (const Entry& entry : entries) {
    const std::vector<BYTE> entryBytes = EntryBytes(entry);
    bytes.insert(bytes.end(), entryBytes.begin(), entryBytes.end());
  }
  auto* acl = reinterpret_cast<ACL*>(bytes.data());
  // Object entries need this revision; plain entries are allowed under it too, so it serves all
  // the lists.
  acl->AclRevision = ACL_REVISION_DS;
  acl->AclSize = static_cast<WORD>(bytes.size());
  acl->AceCount = static_cast<WORD>(entries.size());
  return bytes;
}

// Open to others for this caller and owner; nullopt entries: no DACL.
bool Open(const std::optional<std::vector<Entry>>& entries) {
  std::vector<BYTE> owner = SidBytes(kOwner);
  std::vector<BYTE> caller = SidBytes(kCaller);
  // A null pointer stands for the missing DACL, which grants everything, while an empty one grants
  // nothing. The two must not be merged.
  if (!entries) return OpenToOthers(nullptr, owner.data(), caller.data());
  std::vector<BYTE> acl = AclBytes(*entries);
  return OpenToOthers(reinterpret_cast<ACL*>(acl.data()), owner.data(), caller.data());
}

struct Case {
  const char* what;
  std::optional<std::vector<Entry>> entries;
  bool open;
};

// INHERIT_ONLY_ACE is the whole difference between these two: with it an entry is merely handed
// down to children, without it the entry also applies to the object itself.
const BYTE kInheritOnly = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE;
const BYTE kPassedOn = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

TEST(OpenToOthers, ByTheEntriesOfTheDacl) {
  // Neighbouring cases often differ in one point. FILE_ALL_ACCESS for kEveryone is open with
  // kPassedOn and closed with kInheritOnly. Where an entry cannot be fully read, the expected
  // answer is open: a compound entry, an unknown kind with a write right and a SID that does not
  // fit all count so, although each names the owner.
  const Case cases[] = {
      {"no DACL lets everyone", std::nullopt, true},
      {"an empty DACL lets nobody", std::vector<Entry>{}, false},
      {"a folder closed to others",
       std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, kPassedOn, FILE_ALL_ACCESS, kSystem},
                          {ACCESS_ALLOWED_ACE_TYPE, kPassedOn, FILE_ALL_ACCESS, kAdministrators},
                          {ACCESS_ALLOWED_ACE_TYPE, 0, FILE_ALL_ACCESS, kOwnerRights},
                          {ACCESS_ALLOWED_ACE_TYPE, kInheritOnly, FILE_ALL_ACCESS, kCreatorOwner}},
       false},
      {"the owner and the caller",
       std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, GENERIC_ALL, kOwner},
                          {ACCESS_ALLOWED_ACE_TYPE, INHERITED_ACE, FILE_ALL_ACCESS, kCaller}},
       false},
      {"everyone may read", std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, kRead, kEveryone}}, false},
      {"everyone may write data",
       std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, FILE_WRITE_DATA, kEveryone}}, true},
      {"the users may write", std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, GENERIC_WRITE, kUsers}},
       true},
      {"an entry passed on that also applies here",
       std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, kPassedOn, FILE_ALL_ACCESS, kEveryone}}, true},
      {"an entry for what is created inside alone",
       std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, kInheritOnly, FILE_ALL_ACCESS, kEveryone}}, false},
      {"the creator owner applies to nobody here",
       std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, FILE_ALL_ACCESS, kCreatorOwner}}, false},
      {"denials",
       std::vector<Entry>{{ACCESS_DENIED_ACE_TYPE, 0, FILE_ALL_ACCESS, kEveryone},
                          {ACCESS_DENIED_OBJECT_ACE_TYPE, 0, FILE_ALL_ACCESS, kOther, 2},
                          {ACCESS_DENIED_CALLBACK_ACE_TYPE, 0, FILE_ALL_ACCESS, kOther},
                          {ACCESS_ALLOWED_ACE_TYPE, 0, FILE_ALL_ACCESS, kOwner}},
       false},
      {"an object entry for the caller, both types given",
       std::vector<Entry>{{ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, FILE_ALL_ACCESS, kCaller, 2}}, false},
      {"an object entry for another user, one type given",
       std::vector<Entry>{{ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, FILE_APPEND_DATA, kOther, 1}}, true},
      {"an object entry that lets everyone read",
       std::vector<Entry>{{ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, kRead, kEveryone}}, false},
      {"a conditional entry for everyone",
       std::vector<Entry>{{ACCESS_ALLOWED_CALLBACK_ACE_TYPE, 0, FILE_WRITE_DATA, kEveryone}}, true},
      {"a conditional entry for the owner",
       std::vector<Entry>{{ACCESS_ALLOWED_CALLBACK_ACE_TYPE, 0, FILE_ALL_ACCESS, kOwner}}, false},
      {"a conditional object entry for another user",
       std::vector<Entry>{{ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE, 0, DELETE, kOther, 2}}, true},
      {"a compound entry, even for the owner",
       std::vector<Entry>{{ACCESS_ALLOWED_COMPOUND_ACE_TYPE, 0, FILE_WRITE_DATA, kOwner}}, true},
      {"an unknown kind that may write, even for the owner",
       std::vector<Entry>{{kUnknownKind, 0, WRITE_DAC, kOwner}}, true},
      {"an unknown kind that only reads", std::vector<Entry>{{kUnknownKind, 0, kRead, kOther}}, false},
      {"an entry whose SID does not fit in it",
       std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, FILE_ALL_ACCESS, kOwner, 0, 4}}, true},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining cases run after a failure, and the text tells which one failed.
    EXPECT_EQ(Open(c.entries), c.open) << c.what;
  }
}

TEST(OpenToOthers, EachWriteLikeRightOfAnotherUserOpensAndNoneOfTheTrusted) {
  // Each right is tried by itself, so one missing from the rule's mask cannot hide behind another.
  const ACCESS_MASK rights[] = {FILE_WRITE_DATA,   FILE_APPEND_DATA, FILE_WRITE_EA,  FILE_WRITE_ATTRIBUTES,
                                FILE_DELETE_CHILD, DELETE,           WRITE_DAC,      WRITE_OWNER,
                                GENERIC_WRITE,     GENERIC_ALL,      MAXIMUM_ALLOWED};
  const wchar_t* trusted[] = {kOwner, kCaller, kSystem, kAdministrators, kOwnerRights};
  for (const ACCESS_MASK right : rights) {
    SCOPED_TRACE(testing::Message() << "right 0x" << std::hex << right);
    // The read bits are mixed in to show that a single write-like bit is enough among harmless
    // ones.
    EXPECT_TRUE(Open(std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, right | kRead, kOther}}));
    for (const wchar_t* account : trusted) {
      // The same right alone must stay closed for each trusted account. SID text is plain ASCII,
      // so narrowing it character by character for the message loses nothing.
      EXPECT_FALSE(Open(std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, right, account}}))
          << std::string(account, account + std::wcslen(account));
    }
  }
}

}  // namespace
}  // namespace updater::platform::win32
