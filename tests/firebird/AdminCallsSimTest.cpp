// The administration calls over a scripted client library on the simulated
// machine: what is sent, in which order, what is released, and how the
// other attachments are read, including results the real server rarely
// gives and servers this machine has not (Firebird 2.5).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "fbclient/FbApi.h"
#include "platform/sim/SimMachine.h"
#include "server/uDBConnection.h"
#include "server/uIBEScript.h"
#include "tests/support/MessageOf.h"

namespace updater {
namespace {

using testsupport::MessageOf;

// One row of MON$ATTACHMENTS as the scripted library gives it.
struct Row {
  // The same two fields also answer the query on RDB$CONFIG, where they hold the setting's value
  // and the file it came from.
  std::string user;
  std::optional<std::string> address;  // none: NULL
};

// What the scripted client library saw and is to answer.
struct FakeClient {
  // The entry points share this list, so its order is the order across attachment, transaction,
  // statement and service. A refused call is in it too, because the name is added before the
  // result is decided.
  std::vector<std::string>
      calls;  // "attach <name>", "start", "prepare", "detach", "service attach <name>", ...
  // The raw bytes as sent, embedded zeros included, so DpbItems can take them apart.
  std::string attachBlock;
  std::string transactionBlock;
  std::vector<std::string> prepared;  // the statements' texts
  std::string serviceAttachBlock;
  std::string serviceRequest;
  std::vector<Row> rows;           // the query's result
  // Given without the nullable bit, which Prepare adds.
  short columnType = SQL_VARYING;  // as the server describes both columns
  short columnLength = 255;
  bool withoutSystemFlag = false;          // a server before Firebird 3.0
  std::string unknownColumn;               // a column the server does not know ("" = none)
  std::string unknownTable;                // a table the server does not know ("" = none)
  std::vector<std::string> infoUserNames;  // what isc_info_user_names gives
  std::string failingCall;                 // the call that is refused: "start", "allocate", ...
  ISC_STATUS failAttach = 0;               // error code for the next attachment of either kind
  // Counted down by one at each service attachment and looked at before failAttach, so a server
  // can be unreachable first and refuse the login afterwards.
  int unreachableAttaches = 0;             // service attachments met by a server not yet listening
  ISC_STATUS failStart = 0;
  ISC_STATUS failDetach = 0;
  // A copy of the clock's sleeps taken inside ServiceDetach. A wait listed here happened while the
  // service was still attached; one made after the detach would be missing.
  std::vector<std::uint32_t> sleepsAtDetach;
  std::size_t nextRow = 0;
  // ServiceDetach reads through this pointer, and assigning a fresh FakeClient sets it back to
  // null. A test that resets client_ therefore has to set it again.
  platform::sim::SimClock* clock = nullptr;
};
// The client library's entry points are plain C functions with no room for a context, so they
// reach the test's state through this pointer. The fixture sets and clears it, which allows one
// live fixture at a time.
FakeClient* fake = nullptr;

// Writes the shortest vector the client interface knows: one error code and the end mark. Code 0
// makes it a success, and status[1] is what the callers return.
void SetStatus(ISC_STATUS* status, ISC_STATUS code) {
  status[0] = isc_arg_gds;
  status[1] = code;
  status[2] = isc_arg_end;
}

// The call, recorded; refused with isc_random when it is the failing one.
ISC_STATUS Record(ISC_STATUS* status, const std::string& call) {
  // Recorded before the result is known, so the expected lists below include the refused call
  // itself.
  fake->calls.push_back(call);
  SetStatus(status, fake->failingCall == call ? isc_random : 0);
  return status[1];
}

// The handle values 77, 55, 66 and 88 are arbitrary but distinct. Later calls compare the
// database, transaction and statement handles with them, so a mixed-up, stale or already released
// handle fails the test.
ISC_STATUS AttachDatabase(ISC_STATUS* status, short length, const ISC_SCHAR* name, isc_db_handle* handle,
                          short dpbLength, const ISC_SCHAR* dpb) {
  fake->calls.push_back("attach " + std::string(name, length));
  fake->attachBlock.assign(dpb, dpbLength);
  SetStatus(status, fake->failAttach);
  // After a refusal the handle stays as the caller set it, so the caller's zero still means that
  // nothing is attached.
  if (!fake->failAttach) *handle = 77;
  return status[1];
}
ISC_STATUS DetachDatabase(ISC_STATUS* status, isc_db_handle* handle) {
  fake->calls.push_back("detach");
  SetStatus(status, fake->failDetach);
  // A refused detach leaves the handle valid, which is what lets a connection try again later.
  if (!fake->failDetach) *handle = 0;
  return status[1];
}
// The real function takes, after the count, a group of three arguments for each database: handle
// pointer, block length, block. Only the first group is read here, and the count is checked to be
// one.
ISC_STATUS StartTransaction(ISC_STATUS* status, isc_tr_handle* handle, short count, ...) {
  va_list arguments;
  va_start(arguments, count);
  isc_db_handle* database = va_arg(arguments, isc_db_handle*);
  // Arguments passed through an ellipsis are promoted, so a short length arrives as an int and
  // must be read as one.
  const auto length = static_cast<unsigned short>(va_arg(arguments, int));
  const char* block = va_arg(arguments, const char*);
  va_end(arguments);
  fake->transactionBlock.assign(block, length);
  // ADD_FAILURE records the mistake and goes on. The ASSERT macros return without a value and
  // cannot be used in a function that returns a status.
  if (count != 1 || *database != 77) ADD_FAILURE() << "a transaction on another attachment";
  if (Record(status, "start") == 0) *handle = 55;
  return status[1];
}
ISC_STATUS EndTransaction(ISC_STATUS* status, isc_tr_handle* handle, const char* call) {
  if (*handle != 55) ADD_FAILURE() << call << " without the transaction";
  // The handle is cleared only on success. After a refused commit it is still 55, so the rollback
  // that follows passes the check above; after a successful commit a rollback would be reported.
  if (Record(status, call) == 0) *handle = 0;
  return status[1];
}
ISC_STATUS Commit(ISC_STATUS* status, isc_tr_handle* handle) {
  return EndTransaction(status, handle, "commit");
}
ISC_STATUS Rollback(ISC_STATUS* status, isc_tr_handle* handle) {
  return EndTransaction(status, handle, "rollback");
}
ISC_STATUS Allocate(ISC_STATUS* status, isc_db_handle* database, isc_stmt_handle* handle) {
  if (*database != 77) ADD_FAILURE() << "a statement on another attachment";
  if (Record(status, "allocate") == 0) *handle = 66;
  return status[1];
}
ISC_STATUS FreeStatement(ISC_STATUS* status, isc_stmt_handle* handle, unsigned short option) {
  // DSQL_drop releases the statement itself, while DSQL_close would only end its cursor. The
  // handle is zeroed whatever the result, so a second free of the same variable is reported here.
  if (*handle != 66 || option != DSQL_drop) ADD_FAILURE() << "not a drop of the statement";
  *handle = 0;
  return Record(status, "free");
}
// The column in the server's words for a column it does not know.
std::string unknownColumnName;
ISC_STATUS Prepare(ISC_STATUS* status, isc_tr_handle* transaction, isc_stmt_handle* handle, unsigned short,
                   const ISC_SCHAR* sql, unsigned short dialect, XSQLDA* output) {
  if (*transaction != 55 || *handle != 66 || dialect != 3) ADD_FAILURE() << "prepare outside";
  fake->prepared.push_back(sql);
  const std::string text = sql;
  // Copied to a variable outside the function because the status vector below carries a pointer to
  // its characters, and the caller reads that vector after Prepare has returned.
  unknownColumnName = fake->unknownColumn;
  // Only a text that mentions the flag is refused, so the same statement prepared again without it
  // succeeds.
  if (fake->withoutSystemFlag && text.find("MON$SYSTEM_FLAG") != std::string::npos) {
    unknownColumnName = "MON$SYSTEM_FLAG";
  }
  // Checked before the columns, so an unknown table wins where both are set. The match includes
  // FROM, so the table's name elsewhere in the text does not count.
  if (!fake->unknownTable.empty() && text.find("FROM " + fake->unknownTable) != std::string::npos) {
    fake->calls.push_back("prepare");
    // As Firebird 2.0 gives it: Dynamic SQL Error, SQL error code = -204,
    // Table unknown, the table.
    const ISC_STATUS vector[] = {isc_arg_gds,    isc_dsql_error,
                                 isc_arg_gds,    isc_sqlerr,
                                 isc_arg_number, -204,
                                 isc_arg_gds,    isc_dsql_relation_err,
                                 isc_arg_string, reinterpret_cast<ISC_STATUS>(fake->unknownTable.c_str()),
                                 isc_arg_end};
    // The whole chain is needed, not just its first code: status[1] is the general isc_dsql_error
    // for an unknown table and an unknown column alike, and the later entries tell them apart.
    std::copy(std::begin(vector), std::end(vector), status);
    return status[1];
  }
  if (!unknownColumnName.empty()) {
    fake->calls.push_back("prepare");
    // As Firebird 2.5 gives it: Dynamic SQL Error, SQL error code = -206,
    // Column unknown, the column.
    const ISC_STATUS vector[] = {
        isc_arg_gds, isc_dsql_error,     isc_arg_gds,
        isc_sqlerr,  isc_arg_number,     -206,
        isc_arg_gds, isc_dsql_field_err, isc_arg_gds,
        isc_random,  isc_arg_string,     reinterpret_cast<ISC_STATUS>(unknownColumnName.c_str()),
        isc_arg_end};
    std::copy(std::begin(vector), std::end(vector), status);
    return status[1];
  }
  if (Record(status, "prepare") != 0) return status[1];
  // sqld is the number of columns the query has, sqln the number the caller made room for. Filling
  // the smaller of the two keeps the loop inside the caller's array.
  output->sqld = 2;
  for (short i = 0; i < std::min<short>(output->sqln, 2); ++i) {
    // In the client interface the lowest bit of a column type says that it may be NULL.
    // SQL_VARYING is 448, so the caller sees 449 and has to mask the bit before comparing types.
    output->sqlvar[i].sqltype = static_cast<short>(fake->columnType + 1);
    output->sqlvar[i].sqllen = fake->columnLength;
  }
  return 0;
}
ISC_STATUS Execute(ISC_STATUS* status, isc_tr_handle* transaction, isc_stmt_handle* handle, unsigned short,
                   const XSQLDA* input) {
  if (*transaction != 55 || *handle != 66 || input != nullptr) ADD_FAILURE() << "execute outside";
  // Executing opens the cursor at the first row again.
  fake->nextRow = 0;
  return Record(status, "execute");
}
// Writes one value into the buffers the caller bound to the column. The value must not be longer
// than columnLength, since nothing is cut here.
void Put(const XSQLVAR& column, const std::optional<std::string>& value) {
  *column.sqlind = value ? 0 : -1;
  // For NULL the data buffer is left untouched, so a reader that ignores the indicator would see
  // whatever was there before.
  if (!value) return;
  if ((column.sqltype & ~1) == SQL_VARYING) {
    // A varying value is a two-byte length followed by the characters, with no terminator: "CLERK"
    // is 5 and then five bytes.
    const auto length = static_cast<std::uint16_t>(value->size());
    std::memcpy(column.sqldata, &length, sizeof length);
    std::memcpy(column.sqldata + sizeof length, value->data(), value->size());
  } else {
    // A fixed-length value fills the whole column: "CLERK" in 255 bytes is followed by 250 blanks,
    // which the reader has to strip.
    std::memset(column.sqldata, ' ', static_cast<std::size_t>(column.sqllen));
    std::memcpy(column.sqldata, value->data(), value->size());
  }
}
ISC_STATUS Fetch(ISC_STATUS* status, isc_stmt_handle* handle, unsigned short, const XSQLDA* output) {
  if (*handle != 66) ADD_FAILURE() << "fetch without the statement";
  if (Record(status, "fetch") != 0) return status[1];
  // 100 is the client interface's answer for no more rows. It is not an error, and it takes a call
  // of its own, so reading n rows costs n + 1 fetches.
  if (fake->nextRow == fake->rows.size()) return 100;
  const Row& row = fake->rows[fake->nextRow++];
  Put(output->sqlvar[0], row.user);
  Put(output->sqlvar[1], row.address);
  return 0;
}
ISC_STATUS DatabaseInfo(ISC_STATUS* status, isc_db_handle* handle, short itemsLength,
                        const ISC_SCHAR* items, short length, ISC_SCHAR* buffer) {
  if (*handle != 77) ADD_FAILURE() << "information on another attachment";
  // Compared as a whole, length included, so an additional item or a lacking end mark fails the
  // test.
  if (std::string(items, itemsLength) !=
      std::string{static_cast<char>(isc_info_user_names), static_cast<char>(isc_info_end)}) {
    ADD_FAILURE() << "asked for other items";
  }
  if (Record(status, "info") != 0) return status[1];
  std::string result;
  for (const std::string& name : fake->infoUserNames) {
    // One item for each name: the tag, a two-byte length with the low byte first, then the name
    // preceded by its own length byte. "CLERK" gives the tag, 6, 0, 5 and the five letters. The
    // high byte is fixed at zero, so the names must stay shorter than 255 characters.
    result += {static_cast<char>(isc_info_user_names), static_cast<char>(name.size() + 1), '\0',
               static_cast<char>(name.size())};
    result += name;
  }
  result += static_cast<char>(isc_info_end);
  // Never writes past the caller's buffer; a list that does not fit is cut off, and its end mark
  // with it.
  std::memcpy(buffer, result.data(),
              std::min<std::size_t>(result.size(), static_cast<std::size_t>(length)));
  return 0;
}
ISC_STATUS ServiceAttach(ISC_STATUS* status, unsigned short length, const ISC_SCHAR* name,
                         isc_svc_handle* handle, unsigned short spbLength, const ISC_SCHAR* spb) {
  fake->calls.push_back("service attach " + std::string(name, length));
  fake->serviceAttachBlock.assign(spb, spbLength);
  // An unreachable server comes before any refusal. With one unreachable attachment and failAttach
  // set to isc_login, the first call gives isc_network_error and the second isc_login.
  if (fake->unreachableAttaches > 0) {
    --fake->unreachableAttaches;
    SetStatus(status, isc_network_error);
    return status[1];
  }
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
  // A detach without an attachment is recorded under a different name, so the comparisons of the
  // call list notice it.
  fake->calls.push_back(*handle ? "service detach" : "service detach (no handle)");
  fake->sleepsAtDetach = fake->clock->Sleeps();
  *handle = 0;
  SetStatus(status, 0);
  return 0;
}
// Follows the contract of fb_interpret: writes one message, moves the caller's pointer past what
// it used and returns the length, or 0 when there is nothing more. A caller's loop over a vector
// from SetStatus thus gets one message and then stops at the end mark.
ISC_LONG Interpret(ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** vector) {
  if ((*vector)[0] != isc_arg_gds || (*vector)[1] == 0) return 0;
  // The text ends in a full stop, while the messages the tests expect have none: "refused 5."
  // would be reported as "refused 5".
  const std::string text = "refused " + std::to_string((*vector)[1]) + ".";
  std::snprintf(buffer, size, "%s", text.c_str());
  *vector += 2;
  return static_cast<ISC_LONG>(text.size());
}
// An address for entry points that have to be found in the library but are not expected to be
// called. A call would leave no trace in the list.
void Unused() {}

constexpr const char* kLibrary = "fbclient.dll";
// A server part and a path in one string. The service calls use them apart: "localhost/3051:" goes
// before service_mgr, and the path after it goes into the request.
constexpr const char* kDatabase = "localhost/3051:C:\\QPX\\Velmora\\DB_Data\\DB.FDB";

// Puts the scripted functions into the simulated machine under the names the real client library
// exports, so the code under test loads and resolves them in its usual way. Each test gets its own
// machine and client.
class AdminCallsSimTest : public ::testing::Test {
 protected:
  AdminCallsSimTest() {
    fake = &client_;
    client_.clock = &machine_.clock();
    std::map<std::string, void*> symbols;
    for (const char* name :
         {"isc_service_query", "isc_sqlcode", "isc_sql_interprete", "isc_start_multiple",
          "isc_commit_retaining", "isc_rollback_retaining", "isc_dsql_alloc_statement2",
          "isc_dsql_describe", "isc_dsql_describe_bind", "isc_dsql_execute2", "isc_dsql_execute_immediate",
          "isc_dsql_sql_info", "isc_vax_integer", "isc_portable_integer", "isc_drop_database"}) {
      // A map from names to untyped addresses carries no signatures, so each function above must
      // match the declaration of the name it is registered under; the compiler cannot check it.
      symbols[name] = reinterpret_cast<void*>(&Unused);
    }
    symbols["isc_attach_database"] = reinterpret_cast<void*>(&AttachDatabase);
    symbols["isc_database_info"] = reinterpret_cast<void*>(&DatabaseInfo);
    symbols["isc_detach_database"] = reinterpret_cast<void*>(&DetachDatabase);
    symbols["isc_start_transaction"] = reinterpret_cast<void*>(&StartTransaction);
    symbols["isc_commit_transaction"] = reinterpret_cast<void*>(&Commit);
    symbols["isc_rollback_transaction"] = reinterpret_cast<void*>(&Rollback);
    symbols["isc_dsql_allocate_statement"] = reinterpret_cast<void*>(&Allocate);
    symbols["isc_dsql_prepare"] = reinterpret_cast<void*>(&Prepare);
    symbols["isc_dsql_execute"] = reinterpret_cast<void*>(&Execute);
    symbols["isc_dsql_fetch"] = reinterpret_cast<void*>(&Fetch);
    symbols["isc_dsql_free_statement"] = reinterpret_cast<void*>(&FreeStatement);
    symbols["isc_service_attach"] = reinterpret_cast<void*>(&ServiceAttach);
    symbols["isc_service_start"] = reinterpret_cast<void*>(&ServiceStart);
    symbols["isc_service_detach"] = reinterpret_cast<void*>(&ServiceDetach);
    symbols["fb_interpret"] = reinterpret_cast<void*>(&Interpret);
    machine_.libraries().Register(kLibrary, symbols);
  }
  // Leaves no pointer to the destroyed client_ behind for the next test.
  ~AdminCallsSimTest() override { fake = nullptr; }

  // What the mode call says, made on the test's database.
  std::string MessageOfCall(void (*call)(platform::Env&, const std::string&, const std::string&,
                                         const std::string&, const std::string&)) {
    // MessageOf turns the outcome into text: the error's message, or "(nothing raised)" when the
    // call returns normally.
    return MessageOf([&] { call(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret"); });
  }

  platform::sim::SimMachine machine_;
  FakeClient client_;
};

TEST(AttachedUserText, NamesTheHostWhereThereIsOne) {
  EXPECT_EQ(AttachedUserText({"CLERK", "127.0.0.1"}), "CLERK (127.0.0.1)");
  EXPECT_EQ(AttachedUserText({"CLERK", ""}), "CLERK");
}

TEST_F(AdminCallsSimTest, OtherAttachmentsAreReadInOneReadOnlyTransactionAndEverythingIsReleased) {
  struct Case {
    const char* what;
    short columnType;
    std::vector<Row> rows;
    std::vector<AttachedUser> users;
  };
  const Case cases[] = {
      {"nobody else", SQL_VARYING, {}, {}},
      {"Firebird 3 and later: host and port",
       SQL_VARYING,
       {{"CLERK", "127.0.0.1/52724"},
        {"SYSDBA", "::1/40100"},
        {"ANNA", std::nullopt},
        {"BORIS", "10.0.0.7"},
        {"EVA", "host/with/slash"}},
       {{"CLERK", "127.0.0.1"},
        {"SYSDBA", "::1"},
        {"ANNA", ""},
        {"BORIS", "10.0.0.7"},
        {"EVA", "host/with/slash"}}},
      {"blank-padded columns", SQL_TEXT, {{"CLERK", "10.0.0.8"}}, {{"CLERK", "10.0.0.8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned in place, so fake still points at the right object and nothing recorded in the
    // previous case remains.
    client_ = FakeClient{};
    client_.clock = &machine_.clock();
    client_.columnType = c.columnType;
    client_.rows = c.rows;
    // An old entry shows that the list is replaced and not added to.
    std::vector<AttachedUser> users = {{"stale", ""}};
    GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users);
    EXPECT_EQ(users, c.users);
    std::vector<std::string> calls = {std::string("attach ") + kDatabase, "start", "allocate", "prepare",
                                      "execute"};
    // One fetch for each row and one more that finds the end; with no rows there is still one.
    calls.insert(calls.end(), c.rows.size() + 1, "fetch");
    calls.insert(calls.end(), {"commit", "free", "detach"});
    EXPECT_EQ(client_.calls, calls);
    // Read-only and without waiting for locks, so that looking at the attachments neither changes
    // the database nor hangs on it.
    EXPECT_EQ(client_.transactionBlock, (std::string{isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                     isc_tpb_rec_version, isc_tpb_nowait}));
    ASSERT_EQ(client_.prepared.size(), 1u);
    const std::string& query = client_.prepared[0];
    EXPECT_NE(query.find("FROM MON$ATTACHMENTS"), std::string::npos) << query;
    // Without this condition the caller's own connection would be listed as another user.
    EXPECT_NE(query.find("MON$ATTACHMENT_ID <> CURRENT_CONNECTION"), std::string::npos) << query;
    EXPECT_NE(query.find("MON$SYSTEM_FLAG = 0"), std::string::npos) << query;
    // The client library is unloaded once the call is over, so nothing stays loaded from case to
    // case.
    EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
  }
}

TEST_F(AdminCallsSimTest, AServerWithoutTheSystemFlagIsAskedWithoutIt) {
  client_.withoutSystemFlag = true;
  client_.rows = {{"CLERK", "10.0.0.7"}};
  std::vector<AttachedUser> users;
  GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users);
  EXPECT_EQ(users, (std::vector<AttachedUser>{{"CLERK", "10.0.0.7"}}));
  // The refused text and the one asked instead. The call list below shows both prepared on the
  // same statement in the same transaction, with nothing freed or restarted between them.
  ASSERT_EQ(client_.prepared.size(), 2u);
  EXPECT_EQ(client_.prepared[1].find("MON$SYSTEM_FLAG"), std::string::npos);
  EXPECT_NE(client_.prepared[1].find("MON$ATTACHMENT_ID <> CURRENT_CONNECTION"), std::string::npos);
  EXPECT_EQ(client_.calls,
            (std::vector<std::string>{std::string("attach ") + kDatabase, "start", "allocate", "prepare",
                                      "prepare", "execute", "fetch", "fetch", "commit", "free", "detach"}));

  // Any other unknown column is the server's error, not a reason to ask
  // otherwise.
  client_ = FakeClient{};
  client_.clock = &machine_.clock();
  client_.unknownColumn = "MON$REMOTE_ADDRESS";
  users = {{"kept", ""}};
  EXPECT_THROW(GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users),
               GeneralError);
  // The list is changed only when the whole call succeeds; after an error the caller still has
  // what it passed in.
  EXPECT_EQ(users, (std::vector<AttachedUser>{{"kept", ""}}));
  EXPECT_EQ(client_.prepared.size(), 1u);
  EXPECT_EQ(client_.calls.back(), "detach");
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

// Before Firebird 2.1 there are no monitoring tables; the information item
// still lists every attachment there, the caller's own among them.
TEST_F(AdminCallsSimTest, AServerWithoutMonitoringTablesIsAskedForTheUserNamesAndSaysSo) {
  client_.unknownTable = "MON$ATTACHMENTS";
  // Two entries match the caller's name SYSDBA when case is ignored. The first, "sysdba", is
  // dropped as the caller's own connection, and the second remains as somebody else's session
  // under the same name.
  client_.infoUserNames = {"CLERK", "sysdba", "SYSDBA", "ANNA"};
  std::vector<AttachedUser> users;
  // Filled beforehand to show that the call writes the note itself.
  std::string withoutMonitoring = "stale";
  GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users, &withoutMonitoring);
  // One entry under the caller's name is the caller's own.
  EXPECT_EQ(users, (std::vector<AttachedUser>{{"CLERK", ""}, {"SYSDBA", ""}, {"ANNA", ""}}));
  EXPECT_EQ(withoutMonitoring, kWithoutMonitoringText);
  // The query was dropped before the item was asked.
  EXPECT_EQ(client_.calls,
            (std::vector<std::string>{std::string("attach ") + kDatabase, "start", "allocate", "prepare",
                                      "free", "rollback", "info", "detach"}));
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);

  // A server with the tables clears the note.
  client_ = FakeClient{};
  client_.clock = &machine_.clock();
  client_.rows = {{"CLERK", "10.0.0.7"}};
  GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users, &withoutMonitoring);
  EXPECT_EQ(users, (std::vector<AttachedUser>{{"CLERK", "10.0.0.7"}}));
  EXPECT_EQ(withoutMonitoring, "");

  // A refused item is the server's error, and leaves the list.
  client_ = FakeClient{};
  client_.clock = &machine_.clock();
  client_.unknownTable = "MON$ATTACHMENTS";
  client_.failingCall = "info";
  EXPECT_THROW(GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users,
                                &withoutMonitoring),
               GeneralError);
  // Still the result of the previous successful call, since the failed one did not touch it.
  EXPECT_EQ(users, (std::vector<AttachedUser>{{"CLERK", "10.0.0.7"}}));
  EXPECT_EQ(client_.calls.back(), "detach");
}

TEST_F(AdminCallsSimTest, TheServersOwnModeComesFromItsConfigurationTable) {
  struct Case {
    const char* what;
    std::string unknownTable;
    std::vector<Row> rows;
    // Empty when the server cannot tell, either for lack of the table or for lack of the row.
    // Neither is an error to the caller.
    std::optional<ReportedServerMode> reported;
  };
  const Case cases[] = {
      {"set in a file",
       "",
       {{"SuperClassic", "/etc/firebird/4.0/firebird.conf"}},
       ReportedServerMode{"SuperClassic", "/etc/firebird/4.0/firebird.conf"}},
      {"Firebird's default", "", {{"Super", std::nullopt}}, ReportedServerMode{"Super", ""}},
      {"before Firebird 4.0", "RDB$CONFIG", {}, std::nullopt},
      {"no such setting", "", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client_ = FakeClient{};
    client_.clock = &machine_.clock();
    client_.unknownTable = c.unknownTable;
    client_.rows = c.rows;
    const auto reported = GetReportedServerMode(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret");
    EXPECT_EQ(reported.has_value(), c.reported.has_value());
    // The check above only records a mismatch and goes on, so both sides must hold a value before
    // they are read.
    if (reported && c.reported) {
      EXPECT_EQ(reported->value, c.reported->value);
      EXPECT_EQ(reported->configurationFile, c.reported->configurationFile);
    }
    // Stops the test here if nothing was prepared, because the next check reads the first element.
    ASSERT_FALSE(client_.prepared.empty());
    EXPECT_NE(client_.prepared[0].find("FROM RDB$CONFIG WHERE RDB$CONFIG_NAME = 'ServerMode'"),
              std::string::npos);
    EXPECT_EQ(client_.calls.back(), "detach");
    EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
  }
}

TEST_F(AdminCallsSimTest, ARefusedStepReleasesWhatWasOpenedAndLeavesTheList) {
  struct Case {
    const char* failing;
    std::vector<std::string> afterAttach;
  };
  // What is released depends on how far the call came: a refused start leaves only the attachment,
  // a refused allocation also a transaction to roll back, and from the prepare on there is a
  // statement to free first. A refused commit ends nothing, so the rollback still follows it. The
  // detach comes last throughout.
  const Case cases[] = {
      {"start", {"start", "detach"}},
      {"allocate", {"start", "allocate", "rollback", "detach"}},
      {"prepare", {"start", "allocate", "prepare", "free", "rollback", "detach"}},
      {"execute", {"start", "allocate", "prepare", "execute", "free", "rollback", "detach"}},
      {"fetch", {"start", "allocate", "prepare", "execute", "fetch", "free", "rollback", "detach"}},
      {"commit",
       {"start", "allocate", "prepare", "execute", "fetch", "fetch", "commit", "free", "rollback",
        "detach"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    client_ = FakeClient{};
    client_.clock = &machine_.clock();
    client_.failingCall = c.failing;
    client_.rows = {{"CLERK", "10.0.0.7"}};
    std::vector<AttachedUser> users = {{"kept", ""}};
    try {
      GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users);
      ADD_FAILURE() << "no error";
    } catch (const GeneralError& error) {
      // The error raised is that of the refused step; the releases that succeed after it do not
      // replace it.
      EXPECT_EQ(error.Message(), "refused " + std::to_string(isc_random));
    }
    EXPECT_EQ(users, (std::vector<AttachedUser>{{"kept", ""}}));
    std::vector<std::string> calls = {std::string("attach ") + kDatabase};
    calls.insert(calls.end(), c.afterAttach.begin(), c.afterAttach.end());
    EXPECT_EQ(client_.calls, calls);
    EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
  }
}

// The attachment's items, tag by tag, after the version byte: each a tag,
// one length byte and the value.
std::map<int, std::string> DpbItems(const std::string& block) {
  std::map<int, std::string> items;
  EXPECT_FALSE(block.empty());
  // The check above does not end the function, and the next line reads the first byte.
  if (block.empty()) return items;
  EXPECT_EQ(block[0], isc_dpb_version1);
  // Goes on only while both a tag and a length byte are left. For "SYSDBA" at position 1 the step
  // is 2 + 6, so the next item starts at 9.
  for (std::size_t at = 1; at + 1 < block.size();) {
    // char may be signed, and a tag or length above 127 would then come out negative.
    const int tag = static_cast<unsigned char>(block[at]);
    const std::size_t length = static_cast<unsigned char>(block[at + 1]);
    // The map would keep only the last of two items with the same tag and hide the repetition.
    EXPECT_EQ(items.count(tag), 0u) << "item " << tag << " twice";
    // substr stops at the end of the block, so a length that is too large gives a shorter value
    // and a failed comparison, not a read outside it.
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
  // The dialect travels as a four-byte number with the low byte first, not as a character.
  const std::string dialect3{3, 0, 0, 0};
  const Case cases[] = {
      {"",
       {{isc_dpb_user_name, "SYSDBA"},
        {isc_dpb_password, "secret"},
        {isc_dpb_lc_ctype, "WIN1251"},
        {isc_dpb_sql_dialect, dialect3}}},
      {"ADMN",
       {{isc_dpb_user_name, "SYSDBA"},
        {isc_dpb_password, "secret"},
        {isc_dpb_sql_role_name, "ADMN"},
        {isc_dpb_lc_ctype, "WIN1251"},
        {isc_dpb_sql_dialect, dialect3}}},
  };
  // Whole maps are compared, so an empty role must leave the role item out altogether; an item
  // with an empty value would fail the first case.
  for (const Case& c : cases) {
    // Cleared so that the previous case's block cannot pass for this one's.
    client_.attachBlock.clear();
    std::vector<AttachedUser> users;
    GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", c.role, users);
    EXPECT_EQ(DpbItems(client_.attachBlock), c.items) << "role \"" << c.role << "\"";
  }
}

TEST_F(AdminCallsSimTest, ARefusedDetachKeepsTheAttachmentForALaterOne) {
  // TDBConnection takes no library name in its constructor, so the library has to be chosen before
  // it attaches.
  UseClientLibrary(kLibrary);
  TDBConnection connection(machine_.env(), kDatabase, "SYSDBA", "secret", "");
  connection.Attach();
  client_.failDetach = isc_open_trans;
  EXPECT_THROW(connection.Detach(), GeneralError);
  EXPECT_TRUE(connection.Attached());
  // The library must outlive the attachment, because the later detach is a call into it. It is
  // unloaded only after the detach that succeeds.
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
  std::vector<AttachedUser> users = {{"kept", ""}};
  try {
    GetAttachedUsers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", "", users);
    FAIL();
  } catch (const GeneralError& error) {
    EXPECT_EQ(error.Message(), "refused " + std::to_string(isc_login));
  }
  EXPECT_EQ(users, (std::vector<AttachedUser>{{"kept", ""}}));
  // No detach follows, as there is no attachment to release.
  EXPECT_EQ(client_.calls, std::vector<std::string>{std::string("attach ") + kDatabase});
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

TEST_F(AdminCallsSimTest, ShutdownWaitsWhileAttachedThenDetaches) {
  EXPECT_EQ(MessageOfCall(SetDatabaseShutdown), "(nothing raised)");
  EXPECT_EQ(client_.calls, (std::vector<std::string>{"service attach localhost/3051:service_mgr",
                                                     "service start", "service detach"}));
  // Two seconds, as the shutdown request is documented to wait.
  EXPECT_EQ(client_.sleepsAtDetach, std::vector<std::uint32_t>{2000});
  const std::string path = "C:\\QPX\\Velmora\\DB_Data\\DB.FDB";
  // The path's length takes two bytes, the low one first: 29 and 0 for this path of 29 characters.
  // The request is compared byte for byte, so a changed order or width of its fields shows here.
  const std::string request = std::string{8, 106, static_cast<char>(path.size()), 0} + path +
                              std::string{7, 1, 0, 0, 0};
  EXPECT_EQ(client_.serviceRequest, request);
  // Here, unlike in the request, each length is a single byte: 6 for "SYSDBA" and 6 for "secret".
  const std::string attach = std::string{2, 2, 28, 6} + "SYSDBA" + std::string{29, 6} + "secret";
  EXPECT_EQ(client_.serviceAttachBlock, attach);
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

// A started service whose server does not listen yet is waited for, a
// second apart; a refusal is an answer; a server that never listens is
// given up on at the limit.
TEST_F(AdminCallsSimTest, TheServerIsAwaitedUntilItAnswers) {
  struct Case {
    const char* what;
    int unreachable;
    ISC_STATUS refusal;
    bool answered;
    std::size_t sleeps;
  };
  // Attempts are one second apart and the limit passed below is 10000 ms, so a server that never
  // listens costs ten sleeps. The 1000 only has to be more attempts than fit into the limit. A
  // refused login counts as an answer, because only a running server can refuse.
  const Case cases[] = {
      {"listening at once", 0, 0, true, 0},
      {"listening after three seconds", 3, 0, true, 3},
      {"refusing the login: it listens", 1, isc_login, true, 1},
      {"never listening", 1000, 0, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client_ = FakeClient{};
    client_.clock = &machine_.clock();
    client_.unreachableAttaches = c.unreachable;
    client_.failAttach = c.refusal;
    // The machine and its clock serve all the cases, and the sleeps add up, so each case looks
    // only at those after this point.
    const std::size_t sleepsBefore = machine_.clock().Sleeps().size();
    EXPECT_EQ(WaitUntilServerAnswers(machine_.env(), kLibrary, kDatabase, "SYSDBA", "secret", 10000),
              c.answered);
    const std::vector<std::uint32_t> sleeps(machine_.clock().Sleeps().begin() + sleepsBefore,
                                            machine_.clock().Sleeps().end());
    // The round brackets matter: they make c.sleeps elements of 1000 each, while braces would make
    // a list of the two numbers.
    EXPECT_EQ(sleeps, std::vector<std::uint32_t>(c.sleeps, 1000));
    EXPECT_EQ(client_.calls.front(), "service attach localhost/3051:service_mgr");
    // Detached only where the attachment was made.
    EXPECT_EQ(std::count(client_.calls.begin(), client_.calls.end(), "service detach"),
              c.answered && c.refusal == 0 ? 1 : 0);
    EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
  }
}

TEST_F(AdminCallsSimTest, OnlineDoesNotWait) {
  EXPECT_EQ(MessageOfCall(SetDatabaseOnline), "(nothing raised)");
  EXPECT_TRUE(client_.sleepsAtDetach.empty());
  // The list taken at the detach would miss a wait made after it, so the clock is asked as well.
  EXPECT_TRUE(machine_.clock().Sleeps().empty());
  // The request ends in these five bytes; what precedes them holds the database path.
  EXPECT_EQ(client_.serviceRequest.substr(client_.serviceRequest.size() - 5),
            (std::string{108, 0, 2, 0, 0}));
}

TEST_F(AdminCallsSimTest, ARefusedRequestIsReportedAfterTheDetach) {
  client_.failStart = isc_bad_shutdown_mode;
  for (auto call : {SetDatabaseShutdown, SetDatabaseOnline}) {
    client_.calls.clear();
    // ServiceDetach writes a success status of its own, so the error of the refused start has to
    // be kept before the detach to be reported here.
    EXPECT_EQ(MessageOfCall(call), "refused " + std::to_string(isc_bad_shutdown_mode));
    EXPECT_EQ(client_.calls.back(), "service detach");
  }
  EXPECT_TRUE(machine_.clock().Sleeps().empty());  // no wait after a refused shutdown
}

TEST_F(AdminCallsSimTest, ARefusedServiceAttachmentSendsNothing) {
  client_.failAttach = isc_login;
  for (auto call : {SetDatabaseShutdown, SetDatabaseOnline}) {
    client_.calls.clear();
    EXPECT_EQ(MessageOfCall(call), "refused " + std::to_string(isc_login));
    // The single entry shows that neither a start nor a detach follows when there is no service
    // handle.
    EXPECT_EQ(client_.calls, std::vector<std::string>{"service attach localhost/3051:service_mgr"});
  }
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

TEST_F(AdminCallsSimTest, ALocalDatabaseUsesTheLocalServiceManagerAndTheWholeString) {
  // The colon here belongs to the drive letter. Taken for the end of a server name, it would give
  // a service on host "C" and a path without its drive.
  SetDatabaseOnline(machine_.env(), kLibrary, "C:\\DB\\a.fdb", "SYSDBA", "secret");
  EXPECT_EQ(client_.calls.front(), "service attach service_mgr");
  EXPECT_NE(client_.serviceRequest.find("C:\\DB\\a.fdb"), std::string::npos);
}

}  // namespace
}  // namespace updater
