/*
 * Drives one Firebird attachment through the client library's C calls. Statements run over three
 * handles: statement_, reused by Execute; the cached blocks in prepared_, used by
 * ExecuteWithValues; and the work transaction work_, which Work starts on demand and Commit or
 * Rollback ends. A handle of 0 means "not open" throughout, and the methods test it before they
 * act. Statement calls turn a server error into an Outcome, while Attach, Commit, Rollback and
 * Detach raise it. Detach releases in a fixed order: statements, transaction, attachment.
 */
#include "scriptexec/Session.h"

#include <cstring>
#include <vector>

#include "core/Text.h"
#include "fbclient/ClientText.h"
#include "fbclient/ParameterBlock.h"
#include "fbclient/StatusVector.h"

namespace scriptexec {

using updater::fbclient::DatabaseError;
using updater::fbclient::ErrorCode;
using updater::fbclient::HasError;
using updater::fbclient::ParameterBlock;
using updater::fbclient::RaiseOnError;
using updater::fbclient::StatusText;

namespace {

// The client takes statement lengths as 16-bit numbers; a longer text goes
// zero-terminated with length 0.
class SqlText {
 public:
  // A text of 65535 bytes still goes with its length; one of 65536 is copied to gain the closing
  // zero. The shorter text is not copied, so the caller's buffer must outlive this object.
  explicit SqlText(std::string_view sql) {
    if (sql.size() > 0xFFFF) {
      copy_.assign(sql);
      text_ = copy_.c_str();
      length_ = 0;
    } else {
      text_ = sql.data();
      length_ = static_cast<unsigned short>(sql.size());
    }
  }
  const char* text() const { return text_; }
  unsigned short length() const { return length_; }

 private:
  std::string copy_;
  const char* text_;
  unsigned short length_;
};

// Buffers for the output columns of a prepared statement; the values are
// fetched only to be dropped, as a script run shows no rows.
class OutputRow {
 public:
  // Keeps one slot even for zero columns, so that the XSQLDA is always a whole structure. sqln
  // tells the client how many slots it may fill.
  explicit OutputRow(short columns)
      : storage_(XSQLDA_LENGTH(columns > 0 ? columns : 1)),
        sqlda_(reinterpret_cast<XSQLDA*>(storage_.data())) {
    sqlda_->version = SQLDA_VERSION1;
    sqlda_->sqln = columns > 0 ? columns : 1;
  }

  XSQLDA* sqlda() { return sqlda_; }

  // Gives every described column a buffer of its length.
  void Bind() {
    // Needs sqld from a describe call made on this same XSQLDA. Both vectors get their final size
    // before addresses are taken, since a later resize would leave sqldata and sqlind dangling.
    columns_.resize(sqlda_->sqld);
    indicators_.resize(sqlda_->sqld);
    for (short i = 0; i < sqlda_->sqld; ++i) {
      XSQLVAR& var = sqlda_->sqlvar[i];
      const bool varying = (var.sqltype & ~1) == SQL_VARYING;
      // The low bit of sqltype only marks a nullable column. A varying value has a 2-byte length
      // ahead of its text that sqllen leaves out: sqllen 10 gets 10 + 2 + 8 = 20 bytes, the last 8
      // being spare.
      columns_[i].assign(static_cast<std::size_t>(var.sqllen) + (varying ? 2 : 0) + 8, 0);
      var.sqldata = columns_[i].data();
      var.sqlind = &indicators_[i];
    }
  }

 private:
  std::vector<char> storage_;
  XSQLDA* sqlda_;
  std::vector<std::vector<char>> columns_;
  std::vector<short> indicators_;
};

// A server message in the callbacks' Windows-1251.
std::string ServerText(std::string_view message, std::string_view characterSet) {
  return updater::Utf8ToWindows1251(updater::fbclient::ServerMessageToUtf8(message, characterSet));
}

}  // namespace

std::string ErrorText(const updater::GeneralError& error, std::string_view characterSet) {
  // Only a DatabaseError carries server text in the mixed character sets; the message of other
  // errors is converted from UTF-8 alone.
  if (dynamic_cast<const DatabaseError*>(&error)) return ServerText(error.Message(), characterSet);
  return updater::Utf8ToWindows1251(error.Message());
}

bool IsConnectionLost(ISC_STATUS code) {
  switch (code) {
    case isc_shutdown:
    case isc_att_shutdown:
    case isc_conn_lost:
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_bad_db_handle: return true;
    default: return false;
  }
}

Outcome FailureOf(const updater::GeneralError& error, std::string_view characterSet) {
  const auto* database = dynamic_cast<const DatabaseError*>(&error);
  // An error that did not come from the database, such as a library that fails to load, never
  // counts as a lost connection.
  return Outcome{false, ErrorText(error, characterSet), database && IsConnectionLost(database->Code())};
}

Session::Session(updater::platform::DynamicLibraries& libraries, ConnectParams params)
    // The loader takes the program's UTF-8 names; the connect string's name
    // is in the client library's code page.
    : library_(std::make_unique<updater::fbclient::FbClientLibrary>(
          libraries, updater::FromAnsiCodePage(params.clientLibrary))),
      params_(std::move(params)) {
  Attach();
}

// Detach can raise, and an exception leaving a destructor would end the program, so it is
// swallowed here. After Close there is nothing left to do, as database_ is 0.
Session::~Session() {
  try {
    Detach();
  } catch (...) {
    // The server went away; nothing is left to release on this side.
  }
}

void Session::Attach() {
  ParameterBlock dpb;
  // The version byte must open the block; the client reads the items after it by that version.
  dpb.Byte(isc_dpb_version1);
  dpb.String(isc_dpb_user_name, params_.userName);
  dpb.String(isc_dpb_password, params_.password);
  if (!params_.characterSet.empty()) dpb.String(isc_dpb_lc_ctype, params_.characterSet);
  if (!params_.roleName.empty()) dpb.String(isc_dpb_sql_role_name, params_.roleName);
  dpb.Number(isc_dpb_sql_dialect, static_cast<std::uint32_t>(params_.sqlDialect));

  // The connect string's values are in the client library's code page
  // already, as the administration calls send them: they go on unchanged.
  const std::string& database = params_.database;
  ISC_STATUS_ARRAY status;
  api().isc_attach_database(status, static_cast<short>(database.size()), database.c_str(), &database_,
                            static_cast<short>(dpb.Length()), dpb.Data());
  if (HasError(status)) {
    // Keeps Detach and the destructor from acting on an attachment that was never made.
    database_ = 0;
    RaiseOnError(api(), status);
  }
  // Set only once attached: a SET NAMES in between changes params_ alone, and messages go on being
  // decoded with the character set the connection really has.
  attachedCharacterSet_ = params_.characterSet.empty() ? "NONE" : params_.characterSet;
}

// Errors of the single drops are ignored, as the handles are forgotten anyway. The generation
// rises even when the cache was empty, so a change of it means "prepare again", not "something was
// lost".
void Session::DropPrepared() {
  ISC_STATUS_ARRAY status;
  for (auto& [key, block] : prepared_) {
    api().isc_dsql_free_statement(status, &block.handle, DSQL_drop);
  }
  prepared_.clear();
  ++generation_;
}

// Makes room for one block by a linear walk over the cache, which is small. lastUse values come
// from a rising counter, so no two are equal. The generation stays as it is, because the other
// blocks remain valid.
void Session::DropLeastRecentlyUsed() {
  auto oldest = prepared_.begin();
  for (auto i = prepared_.begin(); i != prepared_.end(); ++i) {
    if (i->second.lastUse < oldest->second.lastUse) oldest = i;
  }
  if (oldest == prepared_.end()) return;
  ISC_STATUS_ARRAY status;
  api().isc_dsql_free_statement(status, &oldest->second.handle, DSQL_drop);
  prepared_.erase(oldest);
}

void Session::FreeStatement() {
  DropPrepared();
  ISC_STATUS_ARRAY status;
  if (statement_ == 0) return;
  api().isc_dsql_free_statement(status, &statement_, DSQL_drop);
  statement_ = 0;
}

// Calling it again is harmless, as database_ is 0 by then. The transaction has to end before
// isc_detach_database, because the server refuses to detach while one is open.
void Session::Detach() {
  if (database_ == 0) return;
  ISC_STATUS_ARRAY status;
  FreeStatement();
  if (work_ != 0) {
    api().isc_rollback_transaction(status, &work_);
    work_ = 0;
  }
  api().isc_detach_database(status, &database_);
  // Cleared before the error is raised, so that the destructor does not try the same handle again.
  database_ = 0;
  RaiseOnError(api(), status);
}

// Returns the address, not the value, because the client's calls take a pointer to the handle. The
// empty parameter block asks for the server's default transaction. Raises DatabaseError when the
// start is refused, so callers call it inside their try.
isc_tr_handle* Session::Work() {
  if (work_ == 0) {
    ISC_STATUS_ARRAY status;
    api().isc_start_transaction(status, &work_, 1, &database_, 0, nullptr);
    if (HasError(status)) {
      work_ = 0;
      RaiseOnError(api(), status);
    }
  }
  return &work_;
}

void Session::Commit() {
  if (work_ == 0) return;
  ISC_STATUS_ARRAY status;
  api().isc_commit_transaction(status, &work_);
  if (HasError(status)) {
    // A refused commit leaves the transaction open: undo it, so the next
    // statement starts clean, as isql does.
    const std::string message = StatusText(api(), status);
    const ISC_STATUS code = ErrorCode(status);
    ISC_STATUS_ARRAY ignored;
    api().isc_rollback_transaction(ignored, &work_);
    work_ = 0;
    throw DatabaseError(message, code);
  }
  work_ = 0;
}

void Session::Rollback() {
  if (work_ == 0) return;
  ISC_STATUS_ARRAY status;
  api().isc_rollback_transaction(status, &work_);
  // The handle is given up even when the rollback fails; the next statement gets a new transaction
  // from Work.
  work_ = 0;
  RaiseOnError(api(), status);
}

// When Commit raises, Detach is not reached: the old attachment stays in use, with the work rolled
// back. When Attach raises, the session is left without an attachment.
void Session::Reconnect() {
  Commit();
  Detach();
  Attach();
}

// A refused commit raises before Detach; the attachment then ends with the destructor.
void Session::Close() {
  Commit();
  Detach();
}

Outcome Session::Failure(const ISC_STATUS* status) const {
  return Outcome{false, ServerText(StatusText(api(), status), attachedCharacterSet_),
                 IsConnectionLost(ErrorCode(status))};
}

// Work may raise from inside the argument list; the catch turns that into an Outcome too, so a
// caller sees refused starts and refused statements alike.
Outcome Session::ExecuteImmediate(std::string_view sql) {
  try {
    const SqlText text(sql);
    ISC_STATUS_ARRAY status;
    if (api().isc_dsql_execute_immediate(status, &database_, Work(), text.length(), text.text(),
                                         static_cast<unsigned short>(params_.sqlDialect), nullptr)) {
      return Failure(status);
    }
    return {};
  } catch (const DatabaseError& e) {
    return FailureOf(e, attachedCharacterSet_);
  }
}

Outcome Session::Execute(std::string_view sql, bool autoDdl) {
  try {
    ISC_STATUS_ARRAY status;
    // The handle is allocated once and prepared anew for each statement, which saves a round trip
    // per call.
    if (statement_ == 0 && api().isc_dsql_allocate_statement(status, &database_, &statement_)) {
      statement_ = 0;
      return Failure(status);
    }
    const SqlText text(sql);
    if (api().isc_dsql_prepare(status, Work(), &statement_, text.length(), text.text(),
                               static_cast<unsigned short>(params_.sqlDialect), nullptr)) {
      return Failure(status);
    }

    // The reply is the item byte, a 2-byte length and the value, low byte first. After the item
    // byte, 4 0 1 0 0 0 reads as length 4 and type 1, a select.
    const char item = isc_info_sql_stmt_type;
    char info[16] = {};
    if (api().isc_dsql_sql_info(status, &statement_, 1, &item, sizeof info, info)) {
      return Failure(status);
    }
    const short length = static_cast<short>(api().isc_vax_integer(info + 1, 2));
    const int type = static_cast<int>(api().isc_vax_integer(info + 3, length));

    if (type == isc_info_sql_stmt_ddl) {
      if (autoDdl) return ExecuteDdl(sql);
      // With AUTODDL off the statement goes on to run in the work transaction, so the cached
      // blocks must go here, as ExecuteDdl is not there to drop them.
      DropPrepared();
    }
    if (type == isc_info_sql_stmt_start_trans) {
      // SET TRANSACTION: the work so far is committed, and the statement
      // starts the new work transaction.
      Commit();
      // work_ is 0 after Commit, and the client writes the handle of the new transaction into it.
      // From then on Work returns this transaction with the options the script chose.
      if (api().isc_dsql_execute(status, &work_, &statement_,
                                 static_cast<unsigned short>(params_.sqlDialect), nullptr)) {
        work_ = 0;
        return Failure(status);
      }
      return {};
    }
    return RunPrepared(Work(), type);
  } catch (const DatabaseError& e) {
    return FailureOf(e, attachedCharacterSet_);
  }
}

// Fills block with a prepared handle and parameter buffers ready to be written. On failure the
// handle is dropped and set to 0, so the caller can simply discard the block.
Outcome Session::PrepareBlock(const std::string& text, PreparedBlock& block) {
  ISC_STATUS_ARRAY status;
  const auto dialect = static_cast<unsigned short>(params_.sqlDialect);
  if (api().isc_dsql_allocate_statement(status, &database_, &block.handle)) {
    block.handle = 0;
    return Failure(status);
  }
  // Builds the Outcome from status first; dropping the handle reports into another array and
  // cannot overwrite the message.
  const auto fail = [&] {
    Outcome outcome = Failure(status);
    ISC_STATUS_ARRAY ignored;
    api().isc_dsql_free_statement(ignored, &block.handle, DSQL_drop);
    block.handle = 0;
    return outcome;
  };
  if (api().isc_dsql_prepare(status, Work(), &block.handle, 0, text.c_str(), dialect, nullptr)) {
    return fail();
  }
  // Described with room for one parameter first: the count tells the size.
  XSQLDA probe{};
  probe.version = SQLDA_VERSION1;
  probe.sqln = 1;
  if (api().isc_dsql_describe_bind(status, &block.handle, dialect, &probe)) return fail();
  const short count = probe.sqld;
  // sqld gives the full count even when the probe had room for one. With 3 parameters the second
  // describe gets 3 slots and fills them all.
  block.input.assign(XSQLDA_LENGTH(count > 0 ? count : 1), 0);
  auto* input = reinterpret_cast<XSQLDA*>(block.input.data());
  input->version = SQLDA_VERSION1;
  input->sqln = count > 0 ? count : 1;
  if (api().isc_dsql_describe_bind(status, &block.handle, dialect, input)) return fail();

  std::vector<std::size_t> offsets(static_cast<std::size_t>(count));
  std::size_t size = 0;
  for (short i = 0; i < count; ++i) {
    offsets[i] = size;
    // Each slot holds the value and a possible 2-byte length, rounded up to a multiple of 8 to
    // keep it aligned. sqllen 8 takes 16 bytes and sqllen 20 takes 24, so the offsets are 0 and 16
    // and the total is 40.
    size += (static_cast<std::size_t>(input->sqlvar[i].sqllen) + 2 + 7) & ~std::size_t{7};
  }
  block.data.assign(size, 0);
  block.indicators.assign(static_cast<std::size_t>(count), 0);
  for (short i = 0; i < count; ++i) {
    XSQLVAR& var = input->sqlvar[i];
    // Marks the parameter nullable; without this bit the client would not look at the indicator,
    // and a NULL could not be passed.
    var.sqltype |= 1;
    var.sqldata = block.data.data() + offsets[i];
    var.sqlind = &block.indicators[i];
  }
  return {};
}

Outcome Session::ExecuteWithValues(const std::string& key, const std::function<std::string()>& text,
                                   const std::vector<const LiteralValue*>& values) {
  // Shapes come and go with the tables of a script: the blocks of the
  // latest few dozen stay.
  constexpr std::size_t kMaxPrepared = 128;
  try {
    auto found = prepared_.find(key);
    if (found == prepared_.end()) {
      // Evicts before preparing, so the cache never holds more than kMaxPrepared blocks.
      if (prepared_.size() >= kMaxPrepared) DropLeastRecentlyUsed();
      PreparedBlock block;
      const Outcome prepared = PrepareBlock(text(), block);
      if (!prepared.ok) return prepared;
      // The block must be moved, not copied: a moved vector keeps its storage, so the sqldata and
      // sqlind pointers inside input stay right.
      found = prepared_.emplace(key, std::move(block)).first;
    }
    PreparedBlock& block = found->second;
    block.lastUse = ++uses_;
    auto* input = reinterpret_cast<XSQLDA*>(block.input.data());
    // Checked before any buffer is written, since the loop below indexes sqlvar by the number of
    // values.
    if (input->sqld != static_cast<short>(values.size())) {
      return Outcome{false, "parameter count mismatch"};
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      XSQLVAR& var = input->sqlvar[i];
      const LiteralValue& value = *values[i];
      const int type = var.sqltype & ~1;
      *var.sqlind = value.kind == LiteralValue::kNull ? -1 : 0;
      // A NULL is told by the indicator alone, so the old bytes in the buffer do not matter.
      switch (value.kind) {
        case LiteralValue::kNull: break;
        case LiteralValue::kNumber: {
          // sqlscale is the negated number of decimals: 1234 with scale 2 is 12.34 and needs
          // sqlscale -2. With another scale the same digits would be stored as a different number.
          if (type != SQL_INT64 || var.sqlscale != -value.scale) {
            return Outcome{false, "parameter type mismatch"};
          }
          const ISC_INT64 number = value.number;
          std::memcpy(var.sqldata, &number, sizeof number);
          break;
        }
        case LiteralValue::kString: {
          // The slot was sized from sqllen, so a longer text would run into the next parameter.
          if (type != SQL_VARYING || value.text.size() > static_cast<std::size_t>(var.sqllen)) {
            return Outcome{false, "parameter type mismatch"};
          }
          const auto length = static_cast<unsigned short>(value.text.size());
          std::memcpy(var.sqldata, &length, sizeof length);
          std::memcpy(var.sqldata + sizeof length, value.text.data(), value.text.size());
          break;
        }
      }
    }
    ISC_STATUS_ARRAY status;
    // The prepared block outlives the transaction it was prepared in; after a commit Work starts a
    // new one for it.
    if (api().isc_dsql_execute(status, Work(), &block.handle,
                               static_cast<unsigned short>(params_.sqlDialect), input)) {
      return Failure(status);
    }
    return {};
  } catch (const DatabaseError& e) {
    return FailureOf(e, attachedCharacterSet_);
  }
}

// Uses a local transaction and leaves work_ alone, so uncommitted work stays open around the DDL.
Outcome Session::ExecuteDdl(std::string_view sql) {
  DropPrepared();
  ISC_STATUS_ARRAY status;
  isc_tr_handle ddl = 0;
  if (api().isc_start_transaction(status, &ddl, 1, &database_, 0, nullptr)) {
    return Failure(status);
  }
  const SqlText text(sql);
  Outcome outcome;
  if (api().isc_dsql_execute_immediate(status, &database_, &ddl, text.length(), text.text(),
                                       static_cast<unsigned short>(params_.sqlDialect), nullptr)) {
    outcome = Failure(status);
  } else if (api().isc_commit_transaction(status, &ddl)) {
    // Metadata changes are checked at commit: its refusal is the
    // statement's failure.
    outcome = Failure(status);
  }
  // A successful commit sets ddl to 0. After a failed execute or commit it is still open and has
  // to be rolled back, or it would linger until the detach.
  if (!outcome.ok && ddl != 0) {
    ISC_STATUS_ARRAY ignored;
    api().isc_rollback_transaction(ignored, &ddl);
  }
  return outcome;
}

Outcome Session::RunPrepared(isc_tr_handle* transaction, int statementType) {
  ISC_STATUS_ARRAY status;
  const auto dialect = static_cast<unsigned short>(params_.sqlDialect);
  // These kinds can return values and need output buffers. The server reports an INSERT with
  // RETURNING as exec_procedure too, so it takes this way.
  if (statementType == isc_info_sql_stmt_select || statementType == isc_info_sql_stmt_select_for_upd ||
      statementType == isc_info_sql_stmt_exec_procedure) {
    return FetchAll(transaction, statementType);
  }
  if (api().isc_dsql_execute(status, transaction, &statement_, dialect, nullptr)) {
    return Failure(status);
  }
  return {};
}

// Describes the output twice, first for the number of columns and then for their types, binds the
// buffers and reads to the end. Reading every row matters: a selectable procedure does its work,
// and may fail, only as its rows are fetched.
Outcome Session::FetchAll(isc_tr_handle* transaction, int statementType) {
  ISC_STATUS_ARRAY status;
  const auto dialect = static_cast<unsigned short>(params_.sqlDialect);

  OutputRow probe(1);
  if (api().isc_dsql_describe(status, &statement_, dialect, probe.sqlda())) return Failure(status);
  const short columns = probe.sqlda()->sqld;
  OutputRow row(columns);
  if (columns > 0) {
    if (api().isc_dsql_describe(status, &statement_, dialect, row.sqlda())) return Failure(status);
    row.Bind();
  }
  XSQLDA* output = columns > 0 ? row.sqlda() : nullptr;

  if (statementType == isc_info_sql_stmt_exec_procedure) {
    // A procedure call gives at most one row, returned by the call itself, so no cursor is opened.
    if (api().isc_dsql_execute2(status, transaction, &statement_, dialect, nullptr, output)) {
      return Failure(status);
    }
    return {};
  }
  if (api().isc_dsql_execute(status, transaction, &statement_, dialect, nullptr)) {
    return Failure(status);
  }
  Outcome outcome;
  for (;;) {
    const ISC_STATUS result = api().isc_dsql_fetch(status, &statement_, dialect, output);
    // 100 is the client's code for "no more rows", not an error.
    if (result == 100) break;
    if (result != 0) {
      outcome = Failure(status);
      break;
    }
  }
  ISC_STATUS_ARRAY ignored;
  // DSQL_close ends only the cursor and keeps the handle for the next Execute. It runs after a
  // failed fetch as well, and into its own array, as outcome already holds the message.
  api().isc_dsql_free_statement(ignored, &statement_, DSQL_close);
  return outcome;
}

}  // namespace scriptexec
