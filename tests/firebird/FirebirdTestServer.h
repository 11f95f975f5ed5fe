#pragma once

// The real Firebird server of the tests (localhost, port 3051) and
// databases of their own on it.

#include <memory>
#include <string>

#include "fbclient/FbClientLibrary.h"
#include "platform/Env.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPassword.h"
#include "tools/service/PortProbe.h"

namespace updater::fbtest {

inline constexpr const char* kClientLibrary = "libfbclient.so.2";
inline constexpr const char* kServerPrefix = "localhost/3051:";
inline constexpr int kServerPort = 3051;

using testsupport::TempFolder;
using testsupport::TestPassword;

// Waits up to timeoutMs for the port to answer (or, with answers false, to
// stop answering).
bool WaitForPort(int port, bool answers, int timeoutMs);

// The client library for the tests' own calls, loaded once.
const fbclient::FbApi& TestApi();

// An attachment of its own, detached at the end.
class RawAttachment {
 public:
  RawAttachment(const std::string& database, const std::string& user, const std::string& password);
  ~RawAttachment();
  RawAttachment(const RawAttachment&) = delete;
  RawAttachment& operator=(const RawAttachment&) = delete;

  // Runs one statement in a transaction of its own.
  void Execute(const std::string& sql);

 private:
  isc_db_handle handle_ = 0;
};

// A new database in a temporary folder the server can write to, created
// through the API (the password never reaches a command line), removed
// with its folder at the end. serverPrefix: the server that creates and
// serves it, "localhost/3051:" by default.
class TestDatabase {
 public:
  explicit TestDatabase(std::string serverPrefix = kServerPrefix);
  ~TestDatabase();

  const std::string& Path() const { return path_; }
  // The server prefix and the path: "localhost/3051:<path>"
  std::string DatabaseString() const { return serverPrefix_ + path_; }

 private:
  std::string serverPrefix_;
  TempFolder folder_;
  std::string path_;
};

// A Firebird user made for one test and dropped at its end. Users belong to
// the whole server, so the name is the prefix with a part of its own, and
// two checkouts that share the server never meet on one user.
class TestUser {
 public:
  TestUser(const std::string& database, const std::string& namePrefix);
  ~TestUser();

  const std::string& Name() const { return name_; }
  const std::string& Password() const { return password_; }

 private:
  std::string database_;
  std::string name_;
  std::string password_;
};

// A port on localhost that refuses connections for as long as the object
// lives: bound by it, never listened on, so no other program can take it.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int Number() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace updater::fbtest
