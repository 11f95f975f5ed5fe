#pragma once

// One connection of the executor: the client library the connect string
// names, the attachment, and the transactions isql would keep - the work
// transaction for everything but DDL under AUTODDL, which runs in a
// transaction of its own committed at once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.h"
#include "fbclient/FbClientLibrary.h"
#include "platform/DynamicLibraries.h"
#include "scriptexec/ConnectString.h"
#include "scriptexec/LiteralStatement.h"

namespace scriptexec {

// How one statement went: ok, or the server's message.
struct Outcome {
  bool ok = true;
  std::string message;
  // The connection is gone: nothing after this statement can run.
  bool connectionLost = false;
};

// True for the errors of a connection that is gone (server stopped,
// attachment shut down or cancelled, network broken).
bool IsConnectionLost(ISC_STATUS code);

// The text of an error for the library's callbacks, in Windows-1251. The
// server's messages mix the connection's character set with the client's
// code page (fbclient/ClientText.h); both are converted.
std::string ErrorText(const updater::GeneralError& error, std::string_view characterSet);

// The outcome of an error raised by a session call on a connection with
// that character set.
Outcome FailureOf(const updater::GeneralError& error, std::string_view characterSet);

class Session {
 public:
  // Loads the client library and attaches. Raises updater::GeneralError (the
  // library) or fbclient::DatabaseError (the server's message).
  Session(updater::platform::DynamicLibraries& libraries, ConnectParams params);
  // Rolls back open work, detaches and unloads the client library.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs SQL in the work transaction in one round trip. For statements known
  // to be DML.
  Outcome ExecuteImmediate(std::string_view sql);
  // Prepares SQL, then runs it as its kind needs: DDL under AUTODDL as
  // ExecuteDdl does; rows of a query are fetched and dropped; SET
  // TRANSACTION replaces the work transaction.
  Outcome Execute(std::string_view sql, bool autoDdl);
  // Runs DDL in a transaction of its own and commits it at once, as isql
  // does under AUTODDL. The statement is not prepared in the work
  // transaction first: the server would tie the change to that transaction,
  // and the work transaction would not see it.
  Outcome ExecuteDdl(std::string_view sql);

  // Runs, in the work transaction, the block that key stands for, whose
  // parameters take the values in order (see LiteralStatement.h). The
  // block's text is asked of text only when the key is new: each block is
  // prepared and its parameters described once, and kept while the
  // connection lasts.
  Outcome ExecuteWithValues(const std::string& key, const std::function<std::string()>& text,
                            const std::vector<const LiteralValue*>& values);

  // Raise fbclient::DatabaseError when the server refuses.
  void Commit();
  void Rollback();
  // Commits, detaches and attaches again with the same parameters and the
  // character set of the latest SET NAMES.
  void Reconnect();
  // Commits and detaches.
  void Close();

  // Changes whenever the prepared blocks are all dropped (DDL, a new
  // connection).
  std::uint64_t PreparedGeneration() const { return generation_; }

  void SetSqlDialect(int dialect) { params_.sqlDialect = dialect; }
  int SqlDialect() const { return params_.sqlDialect; }
  // The character set of the connection as it stands (string literals
  // have it); NONE when none was given.
  const std::string& CharacterSet() const { return attachedCharacterSet_; }
  void SetCharacterSetForReconnect(std::string name) { params_.characterSet = std::move(name); }

 private:
  void Attach();
  void Detach();
  // The work transaction, started when first needed.
  isc_tr_handle* Work();
  Outcome Failure(const ISC_STATUS* status) const;
  Outcome RunPrepared(isc_tr_handle* transaction, int statementType);
  Outcome FetchAll(isc_tr_handle* transaction, int statementType);
  void FreeStatement();
  // Blocks prepared before a metadata change would still work with the
  // tables as they were: every DDL statement drops them first.
  void DropPrepared();

  const updater::fbclient::FbApi& api() const { return library_->Api(); }

  std::unique_ptr<updater::fbclient::FbClientLibrary> library_;
  ConnectParams params_;
  isc_db_handle database_ = 0;
  isc_tr_handle work_ = 0;
  isc_stmt_handle statement_ = 0;
  std::string attachedCharacterSet_;
  // A prepared block with its described parameters and their buffers.
  struct PreparedBlock {
    isc_stmt_handle handle = 0;
    std::vector<char> input;  // the XSQLDA
    std::vector<char> data;
    std::vector<short> indicators;
    std::uint64_t lastUse = 0;
  };
  void DropLeastRecentlyUsed();
  Outcome PrepareBlock(const std::string& text, PreparedBlock& block);

  std::map<std::string, PreparedBlock> prepared_;  // by key
  std::uint64_t uses_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace scriptexec
