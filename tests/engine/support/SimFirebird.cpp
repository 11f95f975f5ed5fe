/*
 * Stands in for a Firebird client library and the script executor by registering plain functions
 * under their export names with the simulated machine. Those functions have C signatures and no
 * object argument, so they reach the one live SimFirebird through the global server pointer, which
 * its constructor sets and its destructor clears. Attach and connect calls check the service, the
 * password and the database path, then raise counters that the matching detach, free or end of run
 * lowers. The counters, the shutdown flag and the list of other users together decide whether the
 * database file counts as held. Failures leave their text in a map by error code, from which
 * Interpret later reads it.
 */
#include "tests/engine/support/SimFirebird.h"

#include <ibase.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <type_traits>

#include "core/Path.h"
#include "platform/sim/SimPath.h"
#include "scriptexec/ConnectString.h"
#include "scriptexec/ScriptExecApi.h"

namespace updater::test {

// The one server the entry points reach.
SimFirebird* server = nullptr;

// Hands out the server's counters by reference, so that the free functions below can raise and
// lower them in place.
struct SimFirebirdAccess {
  static int& Attachments() { return server->attachments_; }
  static int& ServiceAttachments() { return server->serviceAttachments_; }
  static int& ScriptConnections() { return server->scriptConnections_; }
  static int& Transactions() { return server->transactions_; }
  static int& Statements() { return server->statements_; }
  static platform::sim::SimMachine& Machine() { return server->machine_; }
};

namespace {

// A handle that is not zero. The client API's handles are numbers in 64-bit
// builds and pointers in 32-bit Windows ones; nothing looks behind them.
template <typename Handle>
Handle NonZeroHandle(std::uintptr_t value) {
  // The cast has to be chosen at compile time: static_cast cannot turn an integer into a pointer,
  // and reinterpret_cast cannot convert between different integer types. The branch not taken is
  // discarded for the given Handle.
  if constexpr (std::is_pointer_v<Handle>) {
    return reinterpret_cast<Handle>(value);
  } else {
    return static_cast<Handle>(value);
  }
}

namespace sim = platform::sim;

// Error codes of the client library with the text the server gave.
std::map<ISC_STATUS, std::string> messages;

ISC_STATUS Fail(ISC_STATUS* status, ISC_STATUS code, const std::string& text) {
  // There is one text per code, so a later failure with the same code replaces the earlier text. A
  // caller should interpret a status before it provokes the next failure.
  messages[code] = text;
  status[0] = isc_arg_gds;
  status[1] = code;
  status[2] = isc_arg_end;
  return code;
}

// Success is a vector too, with code 0 in the second place; Interpret takes that as nothing to
// report.
ISC_STATUS Succeed(ISC_STATUS* status) {
  status[0] = isc_arg_gds;
  status[1] = 0;
  status[2] = isc_arg_end;
  return 0;
}

std::string NotServing() {
  return "Unable to complete network request to host \"localhost\".\nFailed to establish a connection.";
}
std::string LoginRefused() {
  return "Your user name and password are not defined. Ask your database administrator to set up "
         "a Firebird login.";
}

// The same file as the database, the way the server's operating system
// would find it.
bool IsTheDatabase(const std::string& path) {
  // Both sides go through the same normalising and case folding, so spellings that differ only in
  // letter case compare equal.
  return sim::FoldCase(sim::NormalPath(path)) == sim::FoldCase(sim::NormalPath(server->DatabasePath()));
}

bool DatabaseFileExists() {
  std::error_code error;
  // The overload with an error code makes a missing or unreadable path give false instead of an
  // exception, which must not escape through a C entry point.
  return std::filesystem::is_regular_file(
      sim::FsPath(sim::ResolveCase(sim::NormalPath(server->DatabasePath()))), error);
}

// The values of a parameter block: tag, one length byte, value.
std::map<int, std::string> ReadBlock(const char* block, std::size_t length, std::size_t start) {
  std::map<int, std::string> values;
  // A tag is read only if its length byte is there too, and a value that claims more than the
  // block holds is cut at the end. With start 1 and length 6, a tag at 1 and size 3 at 2 give the
  // value at 3 to 5; at becomes 6 and the loop ends. A repeated tag keeps its last value.
  for (std::size_t at = start; at + 1 < length;) {
    const int tag = static_cast<unsigned char>(block[at]);
    const std::size_t size = static_cast<unsigned char>(block[at + 1]);
    values[tag] = std::string(block + at + 2, std::min(size, length - at - 2));
    at += 2 + size;
  }
  return values;
}

std::string PathPart(const std::string& databaseString) {
  // "localhost/3051:" then the path; a drive letter's colon stays with it.
  const auto prefix = databaseString.find(":");
  // In "localhost/3051:C:\x" the first colon is at 14, so "C:\x" remains. In "C:\x" it is at 1,
  // which is taken for a drive letter, and the string is returned whole.
  if (prefix == std::string::npos || prefix <= 1) return databaseString;
  return databaseString.substr(prefix + 1);
}

// ---- the client library ----

ISC_STATUS ISC_EXPORT AttachDatabase(ISC_STATUS* status, short length, const ISC_SCHAR* name,
                                     isc_db_handle* handle, short dpbLength, const ISC_SCHAR* dpb) {
  // A length of 0 means that the name ends at its null character.
  const std::string database(name, length > 0 ? static_cast<std::size_t>(length) : std::strlen(name));
  // The block's first byte is its version, so the tags start at 1.
  const auto values = ReadBlock(dpb, static_cast<std::size_t>(dpbLength), 1);
  // The checks run from the outside in: a stopped service gives a network error even when the
  // password is wrong too, and a wrong password hides a missing file. The user name is not
  // compared.
  if (!server->Serving()) return Fail(status, isc_network_error, NotServing());
  const auto password = values.find(isc_dpb_password);
  if (password == values.end() || password->second != server->password) {
    return Fail(status, isc_login, LoginRefused());
  }
  if (!IsTheDatabase(PathPart(database)) || !DatabaseFileExists()) {
    return Fail(status, isc_io_error,
                "I/O error during \"open\" operation for file \"" + PathPart(database) +
                    "\"\nError while trying to open file");
  }
  // Only a successful attach is counted, and from here the hold set up in the constructor applies
  // to the database file.
  ++SimFirebirdAccess::Attachments();
  *handle = NonZeroHandle<isc_db_handle>(0x51);
  return Succeed(status);
}

ISC_STATUS ISC_EXPORT DetachDatabase(ISC_STATUS* status, isc_db_handle* handle) {
  // Detaching zeroes the caller's handle, so a second detach through the same variable fails here
  // instead of lowering the counter twice.
  if (*handle == 0)
    return Fail(status, isc_bad_db_handle, "invalid database handle (no active connection)");
  --SimFirebirdAccess::Attachments();
  *handle = 0;
  return Succeed(status);
}

// isc_info_user_names as Firebird 4.0.6 and later answer it: each user
// name once, the caller's own among them.
ISC_STATUS ISC_EXPORT DatabaseInfo(ISC_STATUS* status, isc_db_handle* handle, short, const ISC_SCHAR*,
                                   short length, ISC_SCHAR* buffer) {
  if (*handle == 0)
    return Fail(status, isc_bad_db_handle, "invalid database handle (no active connection)");
  server->requests.push_back("users info");
  std::vector<std::string> names = {"SYSDBA"};
  for (const auto& user : server->otherUsers) {
    // otherUsers may name a user several times, one entry per attachment, but this answer lists
    // each name once; Execute returns the repeats.
    if (std::find(names.begin(), names.end(), user) == names.end()) names.push_back(user);
  }
  std::string result;
  for (const auto& user : names) {
    result += static_cast<char>(isc_info_user_names);
    // The two length bytes, low byte first, cover the count byte and the name. For SYSDBA they are
    // 7 and 0, then comes the count 6 and the six letters. The high byte is fixed at 0, so a name
    // may have at most 254 bytes.
    result += static_cast<char>(user.size() + 1);
    result += '\0';
    result += static_cast<char>(user.size());
    result += user;
  }
  result += static_cast<char>(isc_info_end);
  // The buffer is cleared first so that nothing stale follows the end marker; the copy is limited
  // to the caller's length.
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  std::memcpy(buffer, result.data(),
              std::min<std::size_t>(static_cast<std::size_t>(length), result.size()));
  return Succeed(status);
}

// ---- the one query the server answers: the other attachments ----

// The rows of the statement executed last, and the next one to fetch.
std::vector<std::string> resultRows;
// There is a single cursor for all statements: executing any of them replaces the rows and starts
// again at the first.
std::size_t nextRow = 0;
constexpr short kColumnLength = 255;

ISC_STATUS ISC_EXPORT_VARARG StartTransaction(ISC_STATUS* status, isc_tr_handle* handle, short count, ...) {
  va_list arguments;
  va_start(arguments, count);
  // Of the variable arguments only the first, the database handle's address, is read; the
  // transaction options after it are ignored.
  isc_db_handle* database = va_arg(arguments, isc_db_handle*);
  va_end(arguments);
  if (count != 1 || database == nullptr || *database == 0) {
    return Fail(status, isc_bad_db_handle, "invalid database handle (no active connection)");
  }
  ++SimFirebirdAccess::Transactions();
  *handle = NonZeroHandle<isc_tr_handle>(0x53);
  return Succeed(status);
}

// Commit and rollback are both registered with this function, since no query served here changes
// data that would have to be undone.
ISC_STATUS ISC_EXPORT EndTransaction(ISC_STATUS* status, isc_tr_handle* handle) {
  if (*handle == 0)
    return Fail(status, isc_bad_trans_handle,
                "invalid transaction handle (expecting explicit transaction start)");
  --SimFirebirdAccess::Transactions();
  *handle = 0;
  return Succeed(status);
}

ISC_STATUS ISC_EXPORT AllocateStatement(ISC_STATUS* status, isc_db_handle* database,
                                        isc_stmt_handle* handle) {
  if (*database == 0)
    return Fail(status, isc_bad_db_handle, "invalid database handle (no active connection)");
  ++SimFirebirdAccess::Statements();
  *handle = NonZeroHandle<isc_stmt_handle>(0x54);
  return Succeed(status);
}

ISC_STATUS ISC_EXPORT FreeStatement(ISC_STATUS* status, isc_stmt_handle* handle, unsigned short option) {
  if (*handle == 0) return Fail(status, isc_bad_stmt_handle, "invalid statement handle");
  // Only DSQL_drop gives the statement up. Other options, such as closing the cursor, succeed and
  // leave the handle and the counter as they are, so the caller still has to drop it.
  if (option == DSQL_drop) {
    --SimFirebirdAccess::Statements();
    *handle = 0;
  }
  return Succeed(status);
}

// A Firebird 3 server's MON$ATTACHMENTS: every attachment but the
// caller's (CURRENT_CONNECTION), the others by user name, local ones, so
// without an address.
ISC_STATUS ISC_EXPORT Prepare(ISC_STATUS* status, isc_tr_handle* transaction, isc_stmt_handle* handle,
                              unsigned short, const ISC_SCHAR* sql, unsigned short, XSQLDA* output) {
  if (*handle == 0) return Fail(status, isc_bad_stmt_handle, "invalid statement handle");
  if (*transaction == 0)
    return Fail(status, isc_bad_trans_handle,
                "invalid transaction handle (expecting explicit transaction start)");
  const std::string text = sql;
  if (text.find("FROM RDB$CONFIG") != std::string::npos) {
    // A Firebird 3 server: no configuration table. Dynamic SQL Error,
    // Table unknown, the table.
    static const char kTable[] = "RDB$CONFIG";
    // Called for its side effect: it stores the text that Interpret gives for isc_dsql_error. The
    // short vector it writes is replaced just below.
    Fail(status, isc_dsql_error, "Dynamic SQL Error\nTable unknown\nRDB$CONFIG");
    // The longer vector also carries the second code and the table name, for callers that look
    // past the first code. It stores the address of the name, which is why kTable is static and
    // outlives the call.
    const ISC_STATUS vector[] = {isc_arg_gds,    isc_dsql_error,
                                 isc_arg_gds,    isc_dsql_relation_err,
                                 isc_arg_string, reinterpret_cast<ISC_STATUS>(kTable),
                                 isc_arg_end};
    std::copy(std::begin(vector), std::end(vector), status);
    return status[1];
  }
  // Execute returns otherUsers whatever the statement says, so this check is what ties those rows
  // to a query that really leaves the caller out.
  if (text.find("FROM MON$ATTACHMENTS") == std::string::npos ||
      text.find("MON$ATTACHMENT_ID <> CURRENT_CONNECTION") == std::string::npos) {
    return Fail(status, isc_dsql_error,
                "the simulated server answers the query of the other attachments alone");
  }
  // sqld reports the columns the query has, even if the caller made room for fewer; the loop
  // describes only as many as sqln allows.
  output->sqld = 2;
  for (short i = 0; i < std::min<short>(output->sqln, 2); ++i) {
    // The added 1 marks the column as nullable, so the caller has to supply the indicators that
    // Fetch writes to.
    output->sqlvar[i].sqltype = SQL_VARYING + 1;
    output->sqlvar[i].sqllen = kColumnLength;
  }
  return Succeed(status);
}

ISC_STATUS ISC_EXPORT Execute(ISC_STATUS* status, isc_tr_handle* transaction, isc_stmt_handle* handle,
                              unsigned short, const XSQLDA*) {
  if (*handle == 0) return Fail(status, isc_bad_stmt_handle, "invalid statement handle");
  if (*transaction == 0)
    return Fail(status, isc_bad_trans_handle,
                "invalid transaction handle (expecting explicit transaction start)");
  server->requests.push_back("users");
  // The rows are a copy, so a shutdown that clears otherUsers between two fetches does not disturb
  // the cursor. With no other users the first fetch already reports the end.
  resultRows = server->otherUsers;
  nextRow = 0;
  return Succeed(status);
}

ISC_STATUS ISC_EXPORT Fetch(ISC_STATUS* status, isc_stmt_handle* handle, unsigned short,
                            const XSQLDA* output) {
  if (*handle == 0) return Fail(status, isc_bad_stmt_handle, "invalid statement handle");
  // 100 is the client API's code for the end of the cursor, not an error, and the status vector is
  // left untouched.
  if (nextRow == resultRows.size()) return 100;
  const std::string& user = resultRows[nextRow++];
  const XSQLVAR& name = output->sqlvar[0];
  // A varying column is a two-byte length followed by the characters without a terminator. The
  // caller's buffer therefore needs kColumnLength + 2 = 257 bytes, and longer names are cut to
  // 255.
  const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(user.size(), kColumnLength));
  std::memcpy(name.sqldata, &length, sizeof length);
  std::memcpy(name.sqldata + sizeof length, user.data(), length);
  *name.sqlind = 0;
  *output->sqlvar[1].sqlind = -1;  // a local attachment has no remote address
  return Succeed(status);
}

ISC_STATUS ISC_EXPORT ServiceAttach(ISC_STATUS* status, unsigned short length, const ISC_SCHAR* name,
                                    isc_svc_handle* handle, unsigned short spbLength,
                                    const ISC_SCHAR* spb) {
  const std::string manager(name, length > 0 ? length : std::strlen(name));
  // A service block has two version bytes before its first tag, where a database block has one.
  const auto values = ReadBlock(spb, spbLength, 2);
  if (!server->Serving()) return Fail(status, isc_network_error, NotServing());
  const std::string suffix = ":service_mgr";
  // Accepts any host prefix, such as "localhost/3051:service_mgr". The size test comes first so
  // that the subtraction cannot wrap, and it also rules out the bare suffix with no host before
  // it.
  const bool remote = manager.size() > suffix.size() &&
                      manager.compare(manager.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (manager != "service_mgr" && !remote) {
    return Fail(status, isc_service_att_err, "Cannot attach to services manager");
  }
  const auto password = values.find(isc_spb_password);
  if (password == values.end() || password->second != server->password) {
    return Fail(status, isc_login, LoginRefused());
  }
  ++SimFirebirdAccess::ServiceAttachments();
  *handle = NonZeroHandle<isc_svc_handle>(0x52);
  return Succeed(status);
}

ISC_STATUS ISC_EXPORT ServiceStart(ISC_STATUS* status, isc_svc_handle* handle, isc_resv_handle*,
                                   unsigned short length, const ISC_SCHAR* request) {
  if (*handle == 0) return Fail(status, isc_bad_svc_handle, "invalid service handle");
  // action, then isc_spb_dbname with a two-byte length, then the property.
  if (length < 4 || static_cast<unsigned char>(request[0]) != isc_action_svc_properties ||
      static_cast<unsigned char>(request[1]) != isc_spb_dbname) {
    return Fail(status, isc_random, "unknown service request");
  }
  // The low byte comes first: 0x2C and 0x01 give 44 + 256 = 300. The casts to unsigned char keep
  // bytes above 127 from turning negative.
  const std::size_t pathLength = static_cast<unsigned char>(request[2]) |
                                 (static_cast<std::size_t>(static_cast<unsigned char>(request[3])) << 8);
  const std::string path(request + 4, std::min<std::size_t>(pathLength, length - 4u));
  // The property follows the path, so a 10-byte path puts it at 14. If the stated length runs past
  // the request, the property is not read and the request counts as online, as does any property
  // other than the shutdown one.
  const std::size_t property = 4 + pathLength;
  const bool shutdown = property < length &&
                        static_cast<unsigned char>(request[property]) == isc_spb_prp_shutdown_db;
  const std::string kind = shutdown ? "shutdown" : "online";
  const std::string& failure = shutdown ? server->shutdownFailure : server->onlineFailure;
  // From here on a refusal is recorded by kind, so a test can tell an attempt that was turned down
  // from one that was never made.
  const auto refuse = [&](ISC_STATUS code, const std::string& text) {
    server->requests.push_back(kind + " refused");
    return Fail(status, code, text);
  };
  if (!IsTheDatabase(path) || !DatabaseFileExists()) {
    return refuse(isc_io_error, "I/O error during \"open\" operation for file \"" + path +
                                    "\"\nError while trying to open file");
  }
  // A failure set by the test comes before the mode check, so it shows even when the database is
  // already in the requested mode.
  if (!failure.empty()) return refuse(isc_random, failure);
  // The flag and the request are compared directly, so this one test covers both shutting down
  // twice and going online twice.
  if (server->shutDown == shutdown) {
    return refuse(isc_bad_shutdown_mode, std::string(kAlreadyInModeText) + " \"" + path + "\"");
  }
  // The mode changes only after every check has passed; a refused request leaves both the flag and
  // the users alone.
  server->shutDown = shutdown;
  if (shutdown) server->otherUsers.clear();  // forced: everybody is thrown out
  server->requests.push_back(kind);
  return Succeed(status);
}

ISC_STATUS ISC_EXPORT ServiceQuery(ISC_STATUS* status, isc_svc_handle*, isc_resv_handle*, unsigned short,
                                   const ISC_SCHAR*, unsigned short, const ISC_SCHAR*, unsigned short,
                                   ISC_SCHAR*) {
  // ServiceStart finishes its work before it returns, so there is no running task to ask about.
  return Fail(status, isc_random, "not served by the simulated server");
}

ISC_STATUS ISC_EXPORT ServiceDetach(ISC_STATUS* status, isc_svc_handle* handle) {
  if (*handle == 0) return Fail(status, isc_bad_svc_handle, "invalid service handle");
  --SimFirebirdAccess::ServiceAttachments();
  *handle = 0;
  return Succeed(status);
}

// Gives one message per call and moves the caller's pointer past the code, until 0 says there are
// no more. For a vector from Fail the first call returns the text and the second meets
// isc_arg_end. The result is the length actually written, so size must be at least 1 for the
// terminator.
ISC_LONG ISC_EXPORT Interpret(ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** vector) {
  if ((*vector)[0] != isc_arg_gds || (*vector)[1] == 0) return 0;
  const auto found = messages.find((*vector)[1]);
  const std::string text = found == messages.end() ? "unknown error" : found->second;
  std::snprintf(buffer, size, "%s", text.c_str());
  *vector += 2;
  return static_cast<ISC_LONG>(std::min<std::size_t>(text.size(), size - 1));
}

// The entry points the administration calls never reach; the library must
// still have them.
void Unused() { throw std::logic_error("the simulated client library was called where it serves nothing"); }

// ---- the script executor ----

std::int32_t SCRIPTEXEC_CALL Connect(const char* connectString, ScriptConnectErrorCallback onError) {
  const auto parsed = scriptexec::ParseConnectString(connectString);
  std::string failure;
  // An empty failure text means success, so exactly one reason, the first that applies, reaches
  // the callback.
  if (!parsed.params) {
    failure = parsed.error;
  } else if (!server->Serving()) {
    failure = NotServing();
  } else if (parsed.params->password != server->password) {
    failure = LoginRefused();
  } else if (!IsTheDatabase(PathPart(parsed.params->database)) || !DatabaseFileExists()) {
    failure = "I/O error during \"open\" operation for file \"" + PathPart(parsed.params->database) + "\"";
  }
  if (!failure.empty()) {
    onError(failure.c_str());
    return 1;
  }
  // The connection stays open after the return; ExecText needs it and closes it, so each script
  // run needs its own Connect.
  ++SimFirebirdAccess::ScriptConnections();
  return 0;
}

// Splits at every semicolon, without regard to quotes or comments, and keeps the semicolon. Text
// after the last one is dropped: "A;\n B; C" gives "A;" and "B;".
std::vector<std::string> Statements(const std::string& script) {
  std::vector<std::string> statements;
  std::string current;
  for (char c : script) {
    current += c;
    if (c != ';') continue;
    const auto first = current.find_first_not_of(" \t\r\n");
    statements.push_back(current.substr(first == std::string::npos ? 0 : first));
    current.clear();
  }
  return statements;
}

// Applies statements until one fails; what was applied stays, as the
// executor commits DDL statement by statement.
std::int32_t SCRIPTEXEC_CALL ExecText(const char* script, ScriptStatementErrorCallback onStatementError,
                                      ScriptTextCallback onText, ScriptStepCallback onStep) {
  // This early return leaves the counter at 0; lowering it here would make it negative.
  if (SimFirebirdAccess::ScriptConnections() == 0) {
    onStatementError("", "no connection");
    return 1;
  }
  server->requests.push_back("script");
  const auto statements = Statements(script);
  std::int32_t result = 0;
  std::int32_t number = 0;
  for (const auto& statement : statements) {
    ++number;
    // Time passes on the machine's simulated clock before the outcome is known, so a failing
    // statement takes as long as one that succeeds.
    if (server->statementMs > 0) SimFirebirdAccess::Machine().clock().Sleep(server->statementMs);
    // Statements count from 1. A failing one writes nothing, and the step callback decides what
    // follows: nonzero ends the run, zero goes on to the next statement. The result stays 1 either
    // way.
    if (number == server->failingStatement) {
      onStatementError(statement.c_str(), server->statementFailureMessage.c_str());
      result = 1;
      if (onStep(number, 0) != 0) break;
      continue;
    }
    // The stream is opened anew for each statement and closed at the end of the pass, after the
    // step callback. Appending keeps the earlier records, so the file shows which statements were
    // applied and in what order.
    std::ofstream database(sim::FsPath(sim::ResolveCase(sim::NormalPath(server->DatabasePath()))),
                           std::ios::binary | std::ios::app);
    database << SimFirebird::StatementRecord(number, statement);
    ++server->appliedStatements;
    // A stop requested after a success keeps the applied statement and does not turn the result
    // into a failure.
    if (onStep(number, 1) != 0) break;
  }
  // The number counts statements tried, not applied. With three statements, the second failing and
  // the callback returning 0, it is 3 while appliedStatements grows by 2.
  onText(number, ("Выполнено операторов: " + std::to_string(number)).c_str());
  --SimFirebirdAccess::ScriptConnections();  // the run closes its connection
  return result;
}

std::int32_t SCRIPTEXEC_CALL ExecFile(const char*, ScriptStatementErrorCallback onStatementError,
                                      ScriptTextCallback, ScriptStepCallback) {
  onStatementError("", "the simulated executor runs texts only");
  return 1;
}

// The client library's entry points, all speaking to this server.
std::map<std::string, void*> ClientEntryPoints() {
  std::map<std::string, void*> client;
  for (const char* name :
       {"isc_sqlcode", "isc_sql_interprete", "isc_start_multiple", "isc_commit_retaining",
        "isc_rollback_retaining", "isc_dsql_alloc_statement2", "isc_dsql_describe",
        "isc_dsql_describe_bind", "isc_dsql_execute2", "isc_dsql_execute_immediate", "isc_dsql_sql_info",
        "isc_vax_integer", "isc_portable_integer", "isc_drop_database"}) {
    // The real signatures differ from that of Unused, which does not matter for a lookup by name;
    // it takes no arguments and only throws.
    client[name] = reinterpret_cast<void*>(&Unused);
  }
  client["isc_start_transaction"] = reinterpret_cast<void*>(&StartTransaction);
  client["isc_commit_transaction"] = reinterpret_cast<void*>(&EndTransaction);
  client["isc_rollback_transaction"] = reinterpret_cast<void*>(&EndTransaction);
  client["isc_dsql_allocate_statement"] = reinterpret_cast<void*>(&AllocateStatement);
  client["isc_dsql_prepare"] = reinterpret_cast<void*>(&Prepare);
  client["isc_dsql_execute"] = reinterpret_cast<void*>(&Execute);
  client["isc_dsql_fetch"] = reinterpret_cast<void*>(&Fetch);
  client["isc_dsql_free_statement"] = reinterpret_cast<void*>(&FreeStatement);
  client["isc_attach_database"] = reinterpret_cast<void*>(&AttachDatabase);
  client["isc_detach_database"] = reinterpret_cast<void*>(&DetachDatabase);
  client["isc_database_info"] = reinterpret_cast<void*>(&DatabaseInfo);
  client["isc_service_attach"] = reinterpret_cast<void*>(&ServiceAttach);
  client["isc_service_start"] = reinterpret_cast<void*>(&ServiceStart);
  client["isc_service_query"] = reinterpret_cast<void*>(&ServiceQuery);
  client["isc_service_detach"] = reinterpret_cast<void*>(&ServiceDetach);
  client["fb_interpret"] = reinterpret_cast<void*>(&Interpret);
  return client;
}

}  // namespace

SimFirebird::SimFirebird(sim::SimMachine& machine, std::string serviceName, std::string databasePath)
    : machine_(machine), serviceName_(std::move(serviceName)), databasePath_(std::move(databasePath)) {
  // Throwing before the assignment leaves the first server in place: the destructor does not run
  // for an object whose constructor threw, so the pointer is not cleared.
  if (server != nullptr) throw std::logic_error("one simulated Firebird server at a time");
  server = this;
  // The map outlives any one server, and texts left by an earlier one must not show up in the next
  // test.
  messages.clear();

  machine_.libraries().Register(kSimClientLibrary, ClientEntryPoints());

  machine_.libraries().Register(
      JoinPath(machine_.folders().ExecutableFolder(), scriptexec::kLibraryFileName),
      {{scriptexec::kConnectExport, reinterpret_cast<void*>(&Connect)},
       {scriptexec::kExecScriptTextExport, reinterpret_cast<void*>(&ExecText)},
       {scriptexec::kExecScriptFileExport, reinterpret_cast<void*>(&ExecFile)}});

  // The file counts as held only while the service runs. One other user is enough if the database
  // is online; after a shutdown only attachments and script connections count. The lambda keeps
  // this, so it must not be called once the object is gone.
  machine_.files().HoldWhile(databasePath_, [this] {
    return Serving() && (attachments_ + scriptConnections_ > 0 || (!shutDown && !otherUsers.empty()));
  });
}

// Makes room for the next server. The entry points use the pointer unchecked, so none may be
// called after this.
SimFirebird::~SimFirebird() { server = nullptr; }

// The second name leads to the same functions and so to the same server, with shared counters and
// mode.
void SimFirebird::AlsoServeClientLibrary(const std::string& name) {
  machine_.libraries().Register(name, ClientEntryPoints());
}

// Asks for the service state each time, so stopping the service takes effect at the next call
// without any notice to this object.
bool SimFirebird::Serving() const {
  return machine_.services().StateOf(serviceName_) == platform::kServiceRunning;
}

// ExecText writes this same text, so a test can build the expected file content from it: 2 and
// "B;" give "applied 2: B;" and a line end.
std::string SimFirebird::StatementRecord(int number, const std::string& statement) {
  return "applied " + std::to_string(number) + ": " + statement + "\n";
}

}  // namespace updater::test
