// The administration calls over a scripted client library on the simulated
// machine: what is sent, in which order, what is released, and how the
// user list is read, including results the real server rarely gives.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "fbclient/FbApi.h"
#include "platform/sim/SimMachine.h"
#include "server/uDBConnection.h"
#include "server/uIBEScript.h"

namespace updater {
namespace {

// What the scripted client library saw and is to answer.
struct FakeClient {
  std::vector<std::string> calls;  // "attach <name>", "info", "detach", "service attach <name>", ...
  std::string attachBlock;
  std::string serviceAttachBlock;
  std::string serviceRequest;
  std::string userNames;           // the isc_info_user_names result
  ISC_STATUS failAttach = 0;       // error code for the next attachment of either kind
  ISC_STATUS failStart = 0;
  ISC_STATUS failDetach = 0;
  std::vector<std::uint32_t> sleepsAtDetach;
  platform::sim::SimClock* clock = nullptr;
};
FakeClient* fake = nullptr;

void SetStatus(ISC_STATUS* status, ISC_STATUS code) {
  status[0] = isc_arg_gds;
  status[1] = code;
  status[2] = isc_arg_end;
}

ISC_STATUS AttachDatabase(ISC_STATUS* status, short length, const ISC_SCHAR* name,
                          isc_db_handle* handle, short dpbLength, const ISC_SCHAR* dpb) {
  fake->calls.push_back("attach " + std::string(name, length));
  fake->attachBlock.assign(dpb, dpbLength);
  SetStatus(status, fake->failAttach);
  if (!fake->failAttach) *handle = 77;
  return status[1];
}
ISC_STATUS DetachDatabase(ISC_STATUS* status, isc_db_handle* handle) {
  fake->calls.push_back("detach");
  SetStatus(status, fake->failDetach);
  if (!fake->failDetach) *handle = 0;
  return status[1];
}
ISC_STATUS DatabaseInfo(ISC_STATUS* status, isc_db_handle*, short, const ISC_SCHAR*, short length,
                        ISC_SCHAR* buffer) {
  fake->calls.push_back("info " + std::to_string(length));
  std::memset(buffer, 0, length);
  std::memcpy(buffer, fake->userNames.data(), std::min<std::size_t>(length, fake->userNames.size()));
  SetStatus(status, 0);
  return 0;
}
ISC_STATUS ServiceAttach(ISC_STATUS* status, unsigned short length, const ISC_SCHAR* name,
                         isc_svc_handle* handle, unsigned short spbLength, const ISC_SCHAR* spb) {
  fake->calls.push_back("service attach " + std::string(name, length));
  fake->serviceAttachBlock.assign(spb, spbLength);
  SetStatus(status, fake->failAttach);
  if (!fake->failAttach) *handle = 88;
  return status[1];
}
ISC_STATUS ServiceStart(ISC_STATUS* status, isc_svc_handle*, isc_resv_handle*, unsigned short length,
                        const ISC_SCHAR* request) {
  fake->calls.push_back("service start");
  fake->serviceRequest.assign(request, length);
  SetStatus(status, fake->failStart);
  return status[1];
}
ISC_STATUS ServiceDetach(ISC_STATUS* status, isc_svc_handle* handle) {
  fake->calls.push_back(*handle ? "service detach" : "service detach (no handle)");
  fake->sleepsAtDetach = fake->clock->Sleeps();
  *handle = 0;
  SetStatus(status, 0);
  return 0;
}
ISC_LONG Interpret(ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** vector) {
  if ((*vector)[0] != isc_arg_gds || (*vector)[1] == 0) return 0;
  const std::string text = "refused " + std::to_string((*vector)[1]) + ".";
  std::snprintf(buffer, size, "%s", text.c_str());
  *vector += 2;
  return static_cast<ISC_LONG>(text.size());
}
void Unused() {}

constexpr const char* kLibrary = "fbclient.dll";
constexpr const char* kDatabase = "localhost/3051:C:\\QPX\\Velmora\\DB_Data\\DB.FDB";

class AdminCallsSimTest : public ::testing::Test {
 protected:
  AdminCallsSimTest() {
    fake = &client_;
    client_.clock = &machine_.clock();
    std::map<std::string, void*> symbols;
    for (const char* name :
         {"isc_service_query", "isc_sqlcode", "isc_sql_interprete", "isc_start_transaction",
          "isc_start_multiple", "isc_commit_transaction", "isc_commit_retaining",
          "isc_rollback_transaction", "isc_rollback_retaining", "isc_dsql_allocate_statement",
          "isc_dsql_alloc_statement2", "isc_dsql_prepare", "isc_dsql_describe",
          "isc_dsql_describe_bind", "isc_dsql_execute", "isc_dsql_execute2",
          "isc_dsql_execute_immediate", "isc_dsql_fetch", "isc_dsql_free_statement",
          "isc_dsql_sql_info", "isc_vax_integer", "isc_portable_integer"}) {
      symbols[name] = reinterpret_cast<void*>(&Unused);
    }
    symbols["isc_attach_database"] = reinterpret_cast<void*>(&AttachDatabase);
    symbols["isc_detach_database"] = reinterpret_cast<void*>(&DetachDatabase);
    symbols["isc_database_info"] = reinterpret_cast<void*>(&DatabaseInfo);
    symbols["isc_service_attach"] = reinterpret_cast<void*>(&ServiceAttach);
    symbols["isc_service_start"] = reinterpret_cast<void*>(&ServiceStart);
    symbols["isc_service_detach"] = reinterpret_cast<void*>(&ServiceDetach);
    symbols["fb_interpret"] = reinterpret_cast<void*>(&Interpret);
    machine_.libraries().Register(kLibrary, symbols);
  }
  ~AdminCallsSimTest() override { fake = nullptr; }

  static std::string Entry(const std::string& name) {
    const char length = static_cast<char>(name.size() + 1);
    return std::string{static_cast<char>(isc_info_user_names), length, 0,
                       static_cast<char>(name.size())} +
           name;
  }

  std::string ErrorOf(void (*call)(platform::Env&, const std::string&, const std::string&,
                                   const std::string&, const std::string&)) {
    try {
      call(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret");
    } catch (const GeneralError& error) {
      return error.Message();
    }
    return "(no error)";
  }

  platform::sim::SimMachine machine_;
  FakeClient client_;
};

TEST_F(AdminCallsSimTest, UserListDropsOneOwnEntryAndStopsAtTheFirstOtherItem) {
  struct Case {
    std::string result;
    std::vector<std::string> users;
  };
  const Case cases[] = {
      {Entry("SYSDBA") + "\x01", {}},
      {Entry("USER1") + Entry("sysdba") + Entry("SYSDBA") + "\x01", {"USER1", "SYSDBA"}},
      {Entry("A") + Entry("B") + "\x02" + Entry("C"), {"A", "B"}},  // truncated marker ends it
      {"", {}},
  };
  // A full buffer whose last entry would reach past its end.
  Case full;
  for (int i = 0; i < 80; ++i) {
    full.result += Entry(std::string(250, static_cast<char>('A' + i % 26)));
    full.users.push_back(std::string(250, static_cast<char>('A' + i % 26)));
  }
  full.result += std::string{53, 1, 0, static_cast<char>(200)} + std::string(156, 'x');
  ASSERT_EQ(full.result.size(), 20480u);

  for (const Case& c : {cases[0], cases[1], cases[2], cases[3], full}) {
    client_.userNames = c.result;
    client_.calls.clear();
    std::vector<std::string> users = {"stale"};
    GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users);
    EXPECT_EQ(users, c.users);
    EXPECT_EQ(client_.calls,
              (std::vector<std::string>{std::string("attach ") + kDatabase, "info 20480", "detach"}));
    EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
  }
}

// The attachment's items, tag by tag, after the version byte: each a tag,
// one length byte and the value.
std::map<int, std::string> DpbItems(const std::string& block) {
  std::map<int, std::string> items;
  EXPECT_FALSE(block.empty());
  if (block.empty()) return items;
  EXPECT_EQ(block[0], isc_dpb_version1);
  for (std::size_t at = 1; at + 1 < block.size();) {
    const int tag = static_cast<unsigned char>(block[at]);
    const std::size_t length = static_cast<unsigned char>(block[at + 1]);
    EXPECT_EQ(items.count(tag), 0u) << "item " << tag << " twice";
    items[tag] = block.substr(at + 2, length);
    at += 2 + length;
  }
  return items;
}

TEST_F(AdminCallsSimTest, TheAttachmentCarriesTheRoleOnlyWhenGivenAndAlwaysItsCharacterSet) {
  struct Case {
    std::string role;
    std::map<int, std::string> items;
  };
  const std::string dialect3{3, 0, 0, 0};
  const Case cases[] = {
      {"", {{isc_dpb_user_name, "SYSDBA"}, {isc_dpb_password, "secret"},
            {isc_dpb_lc_ctype, "WIN1251"}, {isc_dpb_sql_dialect, dialect3}}},
      {"ADMN", {{isc_dpb_user_name, "SYSDBA"}, {isc_dpb_password, "secret"},
                {isc_dpb_sql_role_name, "ADMN"}, {isc_dpb_lc_ctype, "WIN1251"},
                {isc_dpb_sql_dialect, dialect3}}},
  };
  for (const Case& c : cases) {
    client_.attachBlock.clear();
    std::vector<std::string> users;
    client_.userNames = Entry("SYSDBA") + "\x01";
    GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", c.role, users);
    EXPECT_EQ(DpbItems(client_.attachBlock), c.items) << "role \"" << c.role << "\"";
  }
}

TEST_F(AdminCallsSimTest, ARefusedDetachKeepsTheAttachmentForALaterOne) {
  UseClientLibrary(kLibrary);
  TDBConnection connection(machine_.env(), kDatabase, "SYSDBA", "secret", "");
  connection.Attach();
  client_.failDetach = isc_open_trans;
  EXPECT_THROW(connection.Detach(), GeneralError);
  EXPECT_TRUE(connection.Attached());
  EXPECT_EQ(machine_.libraries().LoadedCount(), 1);

  client_.failDetach = 0;
  connection.Detach();
  EXPECT_FALSE(connection.Attached());
  EXPECT_EQ(client_.calls,
            (std::vector<std::string>{std::string("attach ") + kDatabase, "detach", "detach"}));
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

TEST_F(AdminCallsSimTest, AFailedAttachmentLeavesTheListAndReleasesTheLibrary) {
  client_.failAttach = isc_login;
  std::vector<std::string> users = {"kept"};
  try {
    GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users);
    FAIL();
  } catch (const GeneralError& error) {
    EXPECT_EQ(error.Message(), "refused " + std::to_string(isc_login));
  }
  EXPECT_EQ(users, std::vector<std::string>{"kept"});
  EXPECT_EQ(client_.calls, std::vector<std::string>{std::string("attach ") + kDatabase});
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

TEST_F(AdminCallsSimTest, ShutdownWaitsWhileAttachedThenDetaches) {
  EXPECT_EQ(ErrorOf(SetDatabaseShutdown), "(no error)");
  EXPECT_EQ(client_.calls, (std::vector<std::string>{"service attach localhost/3051:service_mgr",
                                                     "service start", "service detach"}));
  // Two seconds, as the shutdown request is documented to wait.
  EXPECT_EQ(client_.sleepsAtDetach, std::vector<std::uint32_t>{2000});
  const std::string path = "C:\\QPX\\Velmora\\DB_Data\\DB.FDB";
  const std::string request =
      std::string{8, 106, static_cast<char>(path.size()), 0} + path + std::string{7, 1, 0, 0, 0};
  EXPECT_EQ(client_.serviceRequest, request);
  const std::string attach = std::string{2, 2, 28, 6} + "SYSDBA" + std::string{29, 6} + "secret";
  EXPECT_EQ(client_.serviceAttachBlock, attach);
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

TEST_F(AdminCallsSimTest, OnlineDoesNotWait) {
  EXPECT_EQ(ErrorOf(SetDatabaseOnline), "(no error)");
  EXPECT_TRUE(client_.sleepsAtDetach.empty());
  EXPECT_TRUE(machine_.clock().Sleeps().empty());
  EXPECT_EQ(client_.serviceRequest.substr(client_.serviceRequest.size() - 5),
            (std::string{108, 0, 2, 0, 0}));
}

TEST_F(AdminCallsSimTest, ARefusedRequestIsReportedAfterTheDetach) {
  client_.failStart = isc_bad_shutdown_mode;
  for (auto call : {SetDatabaseShutdown, SetDatabaseOnline}) {
    client_.calls.clear();
    EXPECT_EQ(ErrorOf(call), "refused " + std::to_string(isc_bad_shutdown_mode));
    EXPECT_EQ(client_.calls.back(), "service detach");
  }
  EXPECT_TRUE(machine_.clock().Sleeps().empty());  // no wait after a refused shutdown
}

TEST_F(AdminCallsSimTest, ARefusedServiceAttachmentSendsNothing) {
  client_.failAttach = isc_login;
  for (auto call : {SetDatabaseShutdown, SetDatabaseOnline}) {
    client_.calls.clear();
    EXPECT_EQ(ErrorOf(call), "refused " + std::to_string(isc_login));
    EXPECT_EQ(client_.calls, std::vector<std::string>{"service attach localhost/3051:service_mgr"});
  }
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

TEST_F(AdminCallsSimTest, ALocalDatabaseUsesTheLocalServiceManagerAndTheWholeString) {
  SetDatabaseOnline(machine_.env(), kLibrary, "C:\\DB\\a.fdb", "SYSDBA", "secret");
  EXPECT_EQ(client_.calls.front(), "service attach service_mgr");
  EXPECT_NE(client_.serviceRequest.find("C:\\DB\\a.fdb"), std::string::npos);
}

}  // namespace
}  // namespace updater
