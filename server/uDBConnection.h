#pragma once

// Connection parameters, the database string and the ordinary attachment to
// the application's database through the Firebird client library.

#include <memory>
#include <string>

#include "fbclient/FbClientLibrary.h"
#include "platform/Env.h"

namespace updater {

// Raises GeneralError for the first of the values that is empty once
// characters 0..32 are trimmed from both ends. The callers go on with the
// untrimmed values.
void CheckConnectParams(const std::string& clientLibrary, const std::string& database,
                        const std::string& userName, const std::string& password);

enum class TDatabaseKind { Local, TcpIp, NamedPipe, Spx };

struct TDatabaseParts {
  std::string server;
  std::string path;
  TDatabaseKind kind = TDatabaseKind::Local;
};

// "host[/port]:path", "\\server\path", "server@path", or a local path.
TDatabaseParts SplitDatabaseString(const std::string& database);

// From now on the connection layer loads the client library by this file
// name. The layer loads the library for each attachment and releases it
// with the attachment, so no earlier library stays in the way.
void UseClientLibrary(const std::string& fileName);

// An ordinary attachment to a database with character set WIN1251 and SQL
// dialect 3, made through the client library named by the last
// UseClientLibrary, which it loads and holds while it lives. Never asks for
// credentials: a wrong or missing password simply fails.
class TDBConnection {
 public:
  TDBConnection(platform::Env& env, std::string database, std::string userName, std::string password,
                std::string roleName);
  ~TDBConnection();
  TDBConnection(const TDBConnection&) = delete;
  TDBConnection& operator=(const TDBConnection&) = delete;

  // Raises fbclient::DatabaseError with the server's text; stays detached
  // then.
  void Attach();
  // Does nothing when not attached. A detach the server refuses raises
  // fbclient::DatabaseError and leaves the connection attached.
  void Detach();
  bool Attached() const { return handle_ != 0; }

  // For information calls on this attachment: the handle and the entry
  // points of the library it was made through. Only while attached.
  isc_db_handle* AttachmentHandle() { return &handle_; }
  const fbclient::FbApi& Api() const { return library_->Api(); }

 private:
  platform::Env& env_;
  std::string database_;
  std::string userName_;
  std::string password_;
  std::string roleName_;
  std::shared_ptr<fbclient::FbClientLibrary> library_;
  isc_db_handle handle_ = 0;
};

}  // namespace updater
