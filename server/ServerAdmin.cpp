#include "server/ServerAdmin.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/Errors.h"
#include "fbclient/FbClientLibrary.h"
#include "fbclient/StatusVector.h"
#include "server/ServiceManager.h"
#include "server/ServiceRequests.h"
#include "server/uDBConnection.h"

namespace updater {
namespace {

// The other attachments, oldest first. isc_info_user_names cannot tell
// them: in SuperClassic and Classic mode it lists the caller's own
// attachment alone, and from Firebird 4.0.6 and 5.0.2 it gives each user
// name once, so a client attached under the caller's own name vanishes with
// the entry taken for the caller's. The user name goes out as its bytes
// (OCTETS): a name the attachment's WIN1251 cannot carry must not fail the
// check.
constexpr const char* kOtherAttachmentsQuery =
    "SELECT CAST(TRIM(MON$USER) AS VARCHAR(255) CHARACTER SET OCTETS), MON$REMOTE_ADDRESS "
    "FROM MON$ATTACHMENTS "
    "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0 "
    "ORDER BY MON$ATTACHMENT_ID";
// Firebird 2.1 and 2.5 have no MON$SYSTEM_FLAG, and list no system
// attachments either: the same query without the condition.
constexpr const char* kOtherAttachmentsQueryBefore30 =
    "SELECT CAST(TRIM(MON$USER) AS VARCHAR(255) CHARACTER SET OCTETS), MON$REMOTE_ADDRESS "
    "FROM MON$ATTACHMENTS "
    "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
    "ORDER BY MON$ATTACHMENT_ID";
constexpr const char* kSystemFlagColumn = "MON$SYSTEM_FLAG";
constexpr const char* kMonitoringTable = "MON$ATTACHMENTS";
constexpr std::size_t kUserNamesBufferSize = 20480;

// The server has no monitoring tables (before Firebird 2.1).
struct NoMonitoringTables {};

// The server's own view of its configuration (Firebird 4.0 and later):
// the mode it runs and the file that set it.
constexpr const char* kServerModeQuery =
    "SELECT CAST(RDB$CONFIG_VALUE AS VARCHAR(255) CHARACTER SET OCTETS), "
    "CAST(RDB$CONFIG_SOURCE AS VARCHAR(255) CHARACTER SET OCTETS) "
    "FROM RDB$CONFIG WHERE RDB$CONFIG_NAME = 'ServerMode'";
constexpr const char* kConfigurationTable = "RDB$CONFIG";
struct NoConfigurationTable {};
constexpr short kQueryColumns = 2;

// A read-only read-committed transaction, rolled back unless committed.
class ReadTransaction {
 public:
  ReadTransaction(const fbclient::FbApi& api, isc_db_handle* database) : api_(api) {
    static const char block[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                 isc_tpb_rec_version, isc_tpb_nowait};
    fbclient::StatusVector status{};
    api_.isc_start_transaction(status, &handle_, 1, database, static_cast<unsigned short>(sizeof block),
                               block);
    if (fbclient::HasError(status)) {
      handle_ = 0;
      fbclient::RaiseOnError(api_, status);
    }
  }
  ~ReadTransaction() {
    if (handle_ == 0) return;
    fbclient::StatusVector status{};
    api_.isc_rollback_transaction(status, &handle_);
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

  isc_tr_handle* Handle() { return &handle_; }
  void Commit() {
    fbclient::StatusVector status{};
    api_.isc_commit_transaction(status, &handle_);
    fbclient::RaiseOnError(api_, status);
  }

 private:
  const fbclient::FbApi& api_;
  isc_tr_handle handle_ = 0;
};

// A statement handle, dropped on every exit.
class StatementHandle {
 public:
  StatementHandle(const fbclient::FbApi& api, isc_db_handle* database) : api_(api) {
    fbclient::StatusVector status{};
    api_.isc_dsql_allocate_statement(status, database, &handle_);
    if (fbclient::HasError(status)) {
      handle_ = 0;
      fbclient::RaiseOnError(api_, status);
    }
  }
  ~StatementHandle() {
    if (handle_ == 0) return;
    fbclient::StatusVector status{};
    api_.isc_dsql_free_statement(status, &handle_, DSQL_drop);
  }
  StatementHandle(const StatementHandle&) = delete;
  StatementHandle& operator=(const StatementHandle&) = delete;

  isc_stmt_handle* Handle() { return &handle_; }

 private:
  const fbclient::FbApi& api_;
  isc_stmt_handle handle_ = 0;
};

// True when the vector holds the error code and names the text as one of
// its string arguments: the server's "Column unknown" or "Table unknown"
// for that name.
bool NamesUnknown(const ISC_STATUS* status, ISC_STATUS code, const std::string& name) {
  bool unknown = false;
  bool named = false;
  for (std::size_t at = 0; status[at] != isc_arg_end;) {
    const ISC_STATUS kind = status[at];
    if (kind == isc_arg_gds && status[at + 1] == code) unknown = true;
    if (kind == isc_arg_string || kind == isc_arg_interpreted) {
      const char* text = reinterpret_cast<const char*>(status[at + 1]);
      if (text != nullptr && name == text) named = true;
    }
    if (kind == isc_arg_cstring) {
      const auto length = static_cast<std::size_t>(status[at + 1]);
      const char* text = reinterpret_cast<const char*>(status[at + 2]);
      if (text != nullptr && std::string(text, length) == name) named = true;
      at += 3;
    } else {
      at += 2;
    }
  }
  return unknown && named;
}

// A text column's value: VARCHAR or CHAR as described; NULL gives "".
std::string TextValue(const XSQLVAR& column) {
  if ((column.sqltype & 1) != 0 && *column.sqlind < 0) return "";
  if ((column.sqltype & ~1) == SQL_VARYING) {
    std::uint16_t length = 0;
    std::memcpy(&length, column.sqldata, sizeof length);
    return std::string(column.sqldata + sizeof length,
                       std::min<std::size_t>(length, static_cast<std::size_t>(column.sqllen)));
  }
  std::string text(column.sqldata, static_cast<std::size_t>(column.sqllen));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// "127.0.0.1/52724" (Firebird 3 and later) names the host and the client's
// port; the port tells the operator nothing.
std::string HostOf(std::string address) {
  const std::size_t slash = address.rfind('/');
  if (slash != std::string::npos && slash + 1 < address.size() &&
      address.find_first_not_of("0123456789", slash + 1) == std::string::npos) {
    address.erase(slash);
  }
  return address;
}

// Prepares the query of the other attachments, or, on a server whose
// MON$ATTACHMENTS has no system flag, the one without it.
void PrepareOtherAttachments(const fbclient::FbApi& api, ReadTransaction& transaction,
                             StatementHandle& statement, XSQLDA* row) {
  fbclient::StatusVector status{};
  api.isc_dsql_prepare(status, transaction.Handle(), statement.Handle(), 0, kOtherAttachmentsQuery,
                       SQL_DIALECT_V6, row);
  if (!fbclient::HasError(status)) return;
  if (NamesUnknown(status, isc_dsql_relation_err, kMonitoringTable)) throw NoMonitoringTables();
  if (!NamesUnknown(status, isc_dsql_field_err, kSystemFlagColumn)) {
    fbclient::RaiseOnError(api, status);
  }
  fbclient::StatusVector before30{};
  api.isc_dsql_prepare(before30, transaction.Handle(), statement.Handle(), 0,
                       kOtherAttachmentsQueryBefore30, SQL_DIALECT_V6, row);
  if (NamesUnknown(before30, isc_dsql_relation_err, kMonitoringTable)) throw NoMonitoringTables();
  fbclient::RaiseOnError(api, before30);
}

using PrepareQuery = void (*)(const fbclient::FbApi&, ReadTransaction&, StatementHandle&, XSQLDA*);
using TextRow = std::vector<std::string>;

// The rows of a query of kQueryColumns text columns, read in one read-only
// transaction; what names the table in the errors.
std::vector<TextRow> ReadTextRows(TDBConnection& connection, PrepareQuery prepare,
                                  const std::string& what) {
  const fbclient::FbApi& api = connection.Api();
  ReadTransaction transaction(api, connection.AttachmentHandle());
  StatementHandle statement(api, connection.AttachmentHandle());

  std::vector<char> rowStorage(XSQLDA_LENGTH(kQueryColumns));
  auto* row = reinterpret_cast<XSQLDA*>(rowStorage.data());
  row->version = SQLDA_VERSION1;
  row->sqln = kQueryColumns;
  prepare(api, transaction, statement, row);
  if (row->sqld != kQueryColumns) {
    throw GeneralError(what + " gave " + std::to_string(row->sqld) + " columns, not " +
                       std::to_string(kQueryColumns));
  }
  std::vector<std::vector<char>> values(kQueryColumns);
  std::vector<short> indicators(kQueryColumns, 0);
  for (short i = 0; i < kQueryColumns; ++i) {
    XSQLVAR& column = row->sqlvar[i];
    const short type = static_cast<short>(column.sqltype & ~1);
    if (type != SQL_VARYING && type != SQL_TEXT) {
      throw GeneralError(what + " gave column " + std::to_string(i + 1) + " of type " +
                         std::to_string(type) + ", not a text");
    }
    values[i].assign(static_cast<std::size_t>(column.sqllen) + sizeof(std::uint16_t), 0);
    column.sqldata = values[i].data();
    column.sqlind = &indicators[i];
  }

  fbclient::StatusVector status{};
  api.isc_dsql_execute(status, transaction.Handle(), statement.Handle(), SQL_DIALECT_V6, nullptr);
  fbclient::RaiseOnError(api, status);
  constexpr ISC_STATUS kNoMoreRows = 100;
  std::vector<TextRow> rows;
  for (;;) {
    const ISC_STATUS fetched = api.isc_dsql_fetch(status, statement.Handle(), SQL_DIALECT_V6, row);
    if (fetched == kNoMoreRows) break;
    fbclient::RaiseOnError(api, status);
    rows.push_back({TextValue(row->sqlvar[0]), TextValue(row->sqlvar[1])});
  }
  transaction.Commit();
  return rows;
}

std::vector<AttachedUser> ReadOtherAttachments(TDBConnection& connection) {
  std::vector<AttachedUser> users;
  for (TextRow& row : ReadTextRows(connection, PrepareOtherAttachments, kMonitoringTable)) {
    users.push_back({std::move(row[0]), HostOf(row[1])});
  }
  return users;
}

// Prepares the query of the server's mode; a server before 4.0, which has
// no RDB$CONFIG, raises NoConfigurationTable.
void PrepareServerModeQuery(const fbclient::FbApi& api, ReadTransaction& transaction,
                            StatementHandle& statement, XSQLDA* row) {
  fbclient::StatusVector status{};
  api.isc_dsql_prepare(status, transaction.Handle(), statement.Handle(), 0, kServerModeQuery,
                       SQL_DIALECT_V6, row);
  if (NamesUnknown(status, isc_dsql_relation_err, kConfigurationTable)) {
    throw NoConfigurationTable();
  }
  fbclient::RaiseOnError(api, status);
}

// One entry per attachment: item isc_info_user_names, two length bytes,
// the name's length byte, the name. Anything else ends the list; so does
// an entry that would reach past the buffer.
std::vector<std::string> ReadUserNames(const std::string& result) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < result.size() && static_cast<unsigned char>(result[pos]) == isc_info_user_names) {
    pos += 3;
    if (pos >= result.size()) break;
    const std::size_t length = static_cast<unsigned char>(result[pos++]);
    if (pos + length > result.size()) break;
    names.push_back(result.substr(pos, length));
    pos += length;
  }
  return names;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The attached users as a server without monitoring tables tells them:
// the user name of each attachment, the caller's own among them, which
// goes. Such a server (before 2.1) still lists every attachment here.
std::vector<AttachedUser> ReadUserNamesItem(TDBConnection& connection, const std::string& userName) {
  const char items[] = {static_cast<char>(isc_info_user_names), static_cast<char>(isc_info_end)};
  std::string result(kUserNamesBufferSize, '\0');
  fbclient::StatusVector status{};
  connection.Api().isc_database_info(status, connection.AttachmentHandle(), sizeof items, items,
                                     static_cast<short>(result.size()), result.data());
  fbclient::RaiseOnError(connection.Api(), status);
  std::vector<std::string> names = ReadUserNames(result);
  const auto own = std::find_if(names.begin(), names.end(),
                                [&](const std::string& name) { return EqualIgnoringCase(name, userName); });
  if (own != names.end()) names.erase(own);
  std::vector<AttachedUser> users;
  for (std::string& name : names) users.push_back({std::move(name), ""});
  return users;
}

void RunServiceRequest(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                       const std::string& userName, const std::string& password,
                       void (*build)(fbclient::ParameterBlock&, const std::string&),
                       std::uint32_t settleMs) {
  CheckConnectParams(clientLibrary, database, userName, password);
  const TDatabaseParts parts = SplitDatabaseString(database);
  // Built before anything is attached: a request too long for the server
  // fails without touching it.
  fbclient::ParameterBlock request;
  build(request, parts.path);
  // Loaded for this request alone and released after the detach.
  const fbclient::FbClientLibrary library(env.libraries, clientLibrary);
  ServiceManager manager(library.Api(), ServiceManagerName(parts), userName, password);
  manager.Start(request);
  if (settleMs > 0) env.clock.Sleep(settleMs);
}

}  // namespace

std::string AttachedUserText(const AttachedUser& user) {
  return user.address.empty() ? user.userName : user.userName + " (" + user.address + ")";
}

void GetAttachedUsers(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                      const std::string& userName, const std::string& password, const std::string& roleName,
                      std::vector<AttachedUser>& users, std::string* withoutMonitoring) {
  CheckConnectParams(clientLibrary, database, userName, password);
  UseClientLibrary(clientLibrary);
  TDBConnection connection(env, database, userName, password, roleName);
  connection.Attach();
  try {
    users = ReadOtherAttachments(connection);
    if (withoutMonitoring != nullptr) withoutMonitoring->clear();
  } catch (const NoMonitoringTables&) {
    users = ReadUserNamesItem(connection, userName);
    if (withoutMonitoring != nullptr) *withoutMonitoring = kWithoutMonitoringText;
  }
}

std::optional<ReportedServerMode> GetReportedServerMode(platform::Env& env,
                                                        const std::string& clientLibrary,
                                                        const std::string& database,
                                                        const std::string& userName,
                                                        const std::string& password) {
  CheckConnectParams(clientLibrary, database, userName, password);
  UseClientLibrary(clientLibrary);
  TDBConnection connection(env, database, userName, password, "");
  connection.Attach();
  std::vector<TextRow> rows;
  try {
    rows = ReadTextRows(connection, PrepareServerModeQuery, kConfigurationTable);
  } catch (const NoConfigurationTable&) {
    return std::nullopt;
  }
  if (rows.empty()) return std::nullopt;
  return ReportedServerMode{rows.front()[0], rows.front()[1]};
}

bool WaitUntilServerAnswers(platform::Env& env, const std::string& clientLibrary,
                            const std::string& database, const std::string& userName,
                            const std::string& password, std::uint32_t timeoutMs) {
  constexpr std::uint32_t kPollMs = 1000;
  CheckConnectParams(clientLibrary, database, userName, password);
  const std::string name = ServiceManagerName(SplitDatabaseString(database));
  const fbclient::FbClientLibrary library(env.libraries, clientLibrary);
  const fbclient::FbApi& api = library.Api();
  fbclient::ParameterBlock spb;
  BuildServiceAttachBlock(spb, userName, password);
  const std::uint64_t start = env.clock.MonotonicMs();
  for (;;) {
    fbclient::StatusVector status{};
    isc_svc_handle handle = 0;
    api.isc_service_attach(status, static_cast<unsigned short>(name.size()), name.c_str(), &handle,
                           spb.Length(), spb.Data());
    if (!fbclient::HasError(status)) {
      fbclient::StatusVector detached{};
      api.isc_service_detach(detached, &handle);
      return true;
    }
    if (status[1] != isc_network_error) return true;
    if (env.clock.MonotonicMs() - start >= timeoutMs) return false;
    env.clock.Sleep(kPollMs);
  }
}

void SetDatabaseShutdown(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                         const std::string& userName, const std::string& password) {
  RunServiceRequest(env, clientLibrary, database, userName, password, BuildShutdownRequest,
                    kShutdownSettleMs);
}

void SetDatabaseOnline(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                       const std::string& userName, const std::string& password) {
  RunServiceRequest(env, clientLibrary, database, userName, password, BuildOnlineRequest, 0);
}

}  // namespace updater
