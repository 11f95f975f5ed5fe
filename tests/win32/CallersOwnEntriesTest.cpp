// What is the caller's own on real files and folders, by their DACLs: the
// records and trees recovery trusts, and the files the updater writes and
// locks. Wine keeps no DACL of a file of its own, only the Unix permission
// bits it maps a DACL to and back; a case whose DACL comes back changed
// shows nothing here and is reported skipped, naming both.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "core/Path.h"
#include "platform/Env.h"
#include "platform/win32/ReadOnlyToOthers.h"
#include "tests/win32/WindowsTestSupport.h"

#include <aclapi.h>
#include <sddl.h>

namespace updater {
namespace {

using win32test::Wide;

// Gives real files and folders chosen DACLs and checks when OwnedByCaller, writing, appending and
// locking accept them as the caller's. A test first creates its entry and then passes an SDDL
// pattern through Sddl, which fills in the SID found here, to SetDacl. SetDacl reads the DACL
// back, and a test must skip when it returns text, since the answers would then concern a
// different DACL. The SID lies in the same buffer as the TOKEN_USER that points to it, so it is
// turned into text before the buffer goes out of scope.
std::wstring CallersSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE buffer[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  const std::wstring sid = text;
  LocalFree(text);
  return sid;
}

// The DACL as SDDL text ("D:..."), "D:NO_ACCESS_CONTROL" for none.
std::wstring DaclText(PSECURITY_DESCRIPTOR descriptor) {
  wchar_t* text = nullptr;
  // The result goes only into messages and is never compared, so a descriptor that cannot be shown
  // becomes "?" instead of ending the test.
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return L"?";
  }
  const std::wstring dacl = text;
  LocalFree(text);
  return dacl;
}

// SDDL text is ASCII.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The same entries in the same order, however much room each list keeps.
bool SameEntries(ACL* set, ACL* kept) {
  // A null list means no DACL, which lets everyone do everything, while an empty list lets nobody
  // in. Null therefore matches only null.
  if (set == nullptr || kept == nullptr) return set == kept;
  if (set->AceCount != kept->AceCount) return false;
  for (DWORD index = 0; index < set->AceCount; ++index) {
    void* one = nullptr;
    void* other = nullptr;
    if (!GetAce(set, index, &one) || !GetAce(kept, index, &other)) return false;
    const WORD size = static_cast<const ACE_HEADER*>(one)->AceSize;
    // The sizes are compared first, so that memcmp does not read past the shorter entry.
    if (static_cast<const ACE_HEADER*>(other)->AceSize != size || std::memcmp(one, other, size) != 0) {
      return false;
    }
  }
  return true;
}

// Sets the DACL that the SDDL text gives the entry, protected from its
// folder's, or no DACL at all for empty text (set directly, as Wine reads
// "D:NO_ACCESS_CONTROL" as an empty DACL), and reads it back. Empty when
// it came back as set; else what the skip reports.
std::string SetDacl(const std::string& path, const std::wstring& sddl) {
  // dacl points into wanted, so wanted may be freed only after the comparison below. For empty
  // text both stay null, and the call below then sets no DACL.
  PSECURITY_DESCRIPTOR wanted = nullptr;
  PACL dacl = nullptr;
  if (!sddl.empty()) {
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &wanted,
                                                                     nullptr))
        << Narrow(sddl);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
  }
  // Not const, because SetNamedSecurityInfoW takes a pointer to writable text.
  std::wstring wide = Wide(path);
  // The protected flag keeps the folder's inheritable entries out. Otherwise they would be added
  // to the list, and the comparison would fail.
  EXPECT_EQ(SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS))
      << Narrow(sddl);
  PACL kept = nullptr;
  PSECURITY_DESCRIPTOR read = nullptr;
  EXPECT_EQ(GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &kept, nullptr, &read),
            static_cast<DWORD>(ERROR_SUCCESS));
  // The message is put together before the descriptors are freed, as DaclText reads from them.
  // kept points into read and is not freed by itself.
  const std::string changed = SameEntries(dacl, kept)
                                  ? std::string()
                                  : "this system keeps no such DACL: " +
                                        (wanted ? Narrow(DaclText(wanted)) : "none") + " set, " +
                                        Narrow(DaclText(read)) + " read back";
  // LocalFree accepts null, which wanted is when no DACL was asked for.
  LocalFree(read);
  LocalFree(wanted);
  return changed;
}

// %U: the caller's SID; %I: the inheritance flags of the kind of entry
// (a folder's entries pass on to what it holds, as Wine gives them back).
// Empty for no pattern: no DACL.
std::wstring Sddl(const wchar_t* pattern, const std::wstring& inheritance) {
  std::wstring text;
  if (pattern == nullptr) return text;
  for (std::size_t at = 0; pattern[at] != L'\0'; ++at) {
    if (pattern[at] == L'%' && pattern[at + 1] != L'\0') {
      // With OICI as inheritance, "(A;%I;FA;;;%U)" becomes "(A;OICI;FA;;;" followed by the
      // caller's SID and ")". For a file the flags are empty, which leaves "(A;;FA;;;" at the
      // front.
      text += pattern[at + 1] == L'U' ? CallersSid() : inheritance;
      ++at;
    } else {
      text += pattern[at];
    }
  }
  return text;
}

struct DaclCase {
  const char* what;
  const wchar_t* sddl;  // nullptr: no DACL
  // What OwnedByCaller must answer once the DACL is in place.
  bool owned;
};

// Named in the test list by what it is, not by its bytes.
void PrintTo(const DaclCase& dacl, std::ostream* out) { *out << dacl.what; }

// SY is the system, BA the administrators, BU the users and WD everyone. Rights of the system and
// the administrators do not cost the caller ownership; a right to change held by users or everyone
// does. An inherit-only entry (IO) has no effect on the entry itself, and a deny entry only takes
// rights away, so both still count as owned. Without a DACL everyone has full access.
const DaclCase kDaclCases[] = {
    {"CallerSystemAndAdministrators", L"D:P(A;%I;FA;;;SY)(A;%I;FA;;;BA)(A;%I;FA;;;%U)", true},
    {"CallerAndSystem", L"D:P(A;%I;FA;;;SY)(A;%I;FA;;;%U)", true},
    {"EveryoneReads", L"D:P(A;%I;FA;;;SY)(A;%I;FA;;;%U)(A;%I;0x1200a9;;;WD)", true},
    {"EveryoneWritesData", L"D:P(A;%I;FA;;;SY)(A;%I;FA;;;%U)(A;%I;0x2;;;WD)", false},
    {"EveryoneReadsAndChanges", L"D:P(A;%I;FA;;;SY)(A;%I;FA;;;%U)(A;%I;0x1301ff;;;WD)", false},
    {"UsersWrite", L"D:P(A;%I;FA;;;SY)(A;%I;FA;;;%U)(A;;GW;;;BU)", false},
    {"EveryoneOnlyInWhatIsCreatedInside", L"D:P(A;%I;FA;;;SY)(A;%I;FA;;;%U)(A;OICIIO;FA;;;WD)", true},
    {"EveryoneDeniedWriting", L"D:P(D;;0x6;;;WD)(A;%I;FA;;;SY)(A;%I;FA;;;%U)", true},
    {"NoDacl", nullptr, false},
};

class CallersOwnByDacl : public ::testing::TestWithParam<std::tuple<DaclCase, bool>> {
 protected:
  platform::Env& env_ = platform::DefaultEnv();
  win32test::TemporaryFolder folder_{"updater-dacl"};
};

TEST_P(CallersOwnByDacl, OnlyWhenNoOtherUserMayChangeIt) {
  const auto& [dacl, isFolder] = GetParam();
  const std::string entry = JoinPath(folder_.Utf8(), "entry");
  ASSERT_TRUE(isFolder ? env_.files.CreateFolder(entry) : env_.files.WriteFile(entry, "record"));
  // The entry must count as owned before its DACL is changed, so that a later false can only come
  // from the DACL.
  ASSERT_TRUE(env_.files.OwnedByCaller(entry)) << "as the updater made it";
  // Only a folder gets inheritance flags, as a file has nothing inside to pass them on to.
  const std::string changed = SetDacl(entry, Sddl(dacl.sddl, isFolder ? L"OICI" : L""));
  if (!changed.empty()) GTEST_SKIP() << changed;
  EXPECT_EQ(env_.files.OwnedByCaller(entry), dacl.owned);
}

// Nine DACLs, each for a file and a folder, make 18 tests.
INSTANTIATE_TEST_SUITE_P(Cases, CallersOwnByDacl,
                         ::testing::Combine(::testing::ValuesIn(kDaclCases), ::testing::Bool()),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and wants them unique, so a new case needs a distinct name without
                           // blanks. The last row gives "NoDaclFile" and "NoDaclFolder".
                           return std::string(std::get<0>(info.param).what) +
                                  (std::get<1>(info.param) ? "Folder" : "File");
                         });

// A file any user may change, as Wine keeps it.
constexpr const wchar_t* kOpenFile = L"D:P(A;;FA;;;SY)(A;;FA;;;%U)(A;;0x1301ff;;;WD)";

struct Use {
  const char* what;
  // Returns whether the operation was allowed, so one loop can expect the same refusal of each
  // use.
  std::function<bool(platform::FileSystem&, const std::string&)> call;
};

const Use kUses[] = {
    {"write",
     [](platform::FileSystem& files, const std::string& path) { return files.WriteFile(path, "new"); }},
    {"append",
     [](platform::FileSystem& files, const std::string& path) { return files.AppendFile(path, "+"); }},
    {"lock",
     [](platform::FileSystem& files, const std::string& path) {
       const platform::Handle lock = files.LockFile(path);
       if (lock == platform::kNoHandle) return false;
       // Closed at once, so that a lock granted by mistake does not stay held during the checks
       // that follow.
       files.CloseFile(lock);
       return true;
     }},
};

class CallersRecords : public ::testing::Test {
 protected:
  std::string Content(const std::string& path) {
    std::string bytes;
    // A failed read is reported but does not stop the test, and the caller then compares what
    // bytes holds.
    EXPECT_TRUE(env_.files.ReadFile(path, bytes)) << path;
    return bytes;
  }

  // Everyone may still read the file, and no longer change it.
  void ExpectOthersReadOnly(const std::string& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // An ASSERT here ends only this helper; the calling test runs on and is still marked as
    // failed.
    ASSERT_EQ(GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::string text = Narrow(DaclText(descriptor));
    bool everyoneReads = false;
    // With no DACL the loop does not run, everyoneReads stays false and the last check fails, as
    // it should for a file open to all.
    for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index) {
      void* found = nullptr;
      ASSERT_TRUE(GetAce(dacl, index, &found));
      const auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(found);
      // Only plain allow entries are judged, since only they grant rights in the layout the cast
      // assumes.
      if (entry->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      wchar_t* sid = nullptr;
      // SidStart is the first part of the SID, which is stored in place at the end of the entry,
      // so its address serves as the SID pointer.
      ConvertSidToStringSidW(const_cast<DWORD*>(&entry->SidStart), &sid);
      const std::wstring name = sid;
      LocalFree(sid);
      // S-1-1-0 is the well-known SID of everyone.
      if (name == L"S-1-1-0") {
        everyoneReads = (entry->Mask & FILE_READ_DATA) != 0;
        EXPECT_EQ(entry->Mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC), 0u) << text;
      }
    }
    LocalFree(descriptor);
    // Fails too when no entry for everyone is left: the right to read must be kept, not dropped
    // together with the right to write.
    EXPECT_TRUE(everyoneReads) << text;
  }

  platform::Env& env_ = platform::DefaultEnv();
  win32test::TemporaryFolder folder_{"updater-records"};
};

// No DACL is set here, so the test is not skipped: it asks about entries exactly as the file calls
// leave them.
TEST_F(CallersRecords, WhatTheUpdaterMakesIsItsOwn) {
  const std::string tree = JoinPath(folder_.Utf8(), "Tmp$1");
  const std::string journal = JoinPath(folder_.Utf8(), "Velmora.journal");
  ASSERT_TRUE(env_.files.CreateFolder(tree));
  ASSERT_TRUE(env_.files.CreateFolder(JoinPath(tree, "Data")));
  ASSERT_TRUE(env_.files.WriteFile(JoinPath(tree, "backup.lst"), "list"));
  ASSERT_TRUE(env_.files.WriteFile(journal, "started"));
  const platform::Handle lock = env_.files.LockFile(JoinPath(folder_.Utf8(), "Velmora.lock"));
  ASSERT_NE(lock, platform::kNoHandle);
  env_.files.CloseFile(lock);
  for (const std::string name :
       {"Tmp$1", "Tmp$1\\Data", "Tmp$1\\backup.lst", "Velmora.journal", "Velmora.lock"}) {
    EXPECT_TRUE(env_.files.OwnedByCaller(JoinPath(folder_.Utf8(), name))) << name;
  }
}

TEST_F(CallersRecords, ARecordOthersMayChangeIsNeitherFilledNorLocked) {
  const std::string file = JoinPath(folder_.Utf8(), "Velmora.journal");
  ASSERT_TRUE(env_.files.WriteFile(file, "theirs"));
  const std::string changed = SetDacl(file, Sddl(kOpenFile, L""));
  if (!changed.empty()) GTEST_SKIP() << changed;
  EXPECT_FALSE(env_.files.OwnedByCaller(file));
  for (const Use& use : kUses) {
    // The DACL gives the caller full access, so a refusal cannot come from the caller's own
    // rights. It must come from the check on what others may do.
    SCOPED_TRACE(use.what);
    EXPECT_FALSE(use.call(env_.files, file));
    // Read before Content, whose ReadFile goes through the same interface and could replace the
    // error.
    const platform::SystemError refusal = env_.files.LastError();
    EXPECT_EQ(refusal.kind, platform::ErrorKind::AccessDenied);
    EXPECT_NE(refusal.text.find("may change the file"), std::string::npos) << refusal.text;
    // The old text must still be whole: a refusal that came only after the file had been emptied
    // would fail here.
    EXPECT_EQ(Content(file), "theirs");
  }
}

TEST_F(CallersRecords, ARecordMadeWhereOthersMayChangeFilesIsClosedToTheirChanges) {
  const std::string folder = JoinPath(folder_.Utf8(), "open");
  ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
  // The inheritable entry for everyone would pass the right to change on to any file created
  // inside, so the journal has to be closed to others when it is made.
  const std::string changed = SetDacl(
      folder, Sddl(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;%U)(A;OICI;0x1301ff;;;WD)", L""));
  if (!changed.empty()) GTEST_SKIP() << changed;
  const std::string journal = JoinPath(folder, "Velmora.journal");
  ASSERT_TRUE(env_.files.WriteFile(journal, "started"));
  EXPECT_TRUE(env_.files.OwnedByCaller(journal));
  ExpectOthersReadOnly(journal);
  // Closing the file to others must not shut out the caller. The append and the rewrite both have
  // to succeed, and the rewrite replaces "started+step" as a whole.
  EXPECT_TRUE(env_.files.AppendFile(journal, "+step"));
  EXPECT_TRUE(env_.files.WriteFile(journal, "again"));
  EXPECT_EQ(Content(journal), "again");
}

TEST_F(CallersRecords, MakingAFileReadOnlyToOthersKeepsTheirReadingAlone) {
  const std::string file = JoinPath(folder_.Utf8(), "update.log");
  ASSERT_TRUE(env_.files.WriteFile(file, "log"));
  const std::string changed = SetDacl(file, Sddl(kOpenFile, L""));
  if (!changed.empty()) GTEST_SKIP() << changed;
  // READ_CONTROL and WRITE_DAC are the rights needed to read a DACL and to replace it; the file's
  // data is not touched through this handle.
  const HANDLE handle = CreateFileW(Wide(file).c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  PSID caller = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(CallersSid().c_str(), &caller));
  EXPECT_TRUE(platform::win32::MakeReadOnlyToOthers(handle, caller));
  // ConvertStringSidToSidW allocates the SID, so it is freed here once MakeReadOnlyToOthers has
  // used it.
  LocalFree(caller);
  CloseHandle(handle);
  EXPECT_TRUE(env_.files.OwnedByCaller(file));
  ExpectOthersReadOnly(file);
  // The caller can still append after the change, and the old content is kept: "log" becomes
  // "log+".
  EXPECT_TRUE(env_.files.AppendFile(file, "+"));
  EXPECT_EQ(Content(file), "log+");
}

}  // namespace
}  // namespace updater
