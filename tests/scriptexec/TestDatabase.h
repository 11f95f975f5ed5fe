#pragma once

// A fresh database on the test server (localhost:3051), in a temporary
// folder of its own, and direct queries on it for checking what a script
// left behind.

#include <memory>
#include <string>

#include "fbclient/FbClientLibrary.h"
#include "scriptexec/ConnectString.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPassword.h"

namespace scriptexec::testing {

// The client library the tests load.
inline constexpr const char* kClientLibrary = "libfbclient.so.2";
using updater::testsupport::TempFolder;
using updater::testsupport::TestPassword;

class TestDatabase {
 public:
  // A new database in a temporary folder of its own.
  TestDatabase();
  // A database that is there already; it is left in place.
  explicit TestDatabase(std::string existingFile);
  ~TestDatabase();

  const std::string& File() const { return file_; }
  std::string DatabaseString() const { return "localhost/3051:" + file_; }
  // SYSDBA, WIN1251, dialect 3, the test client library.
  ConnectParams Params() const;

  // The first column of the first row as text ("<null>", "<no rows>"); the
  // query must give a CHAR or VARCHAR column. Raises on a database error.
  std::string Query(const std::string& sql);
  // Attachments to the database other than the query's own.
  int OtherAttachments();

 private:
  TempFolder folder_{"velmora-se-"};
  std::string file_;
  std::unique_ptr<updater::fbclient::FbClientLibrary> library_;
};

}  // namespace scriptexec::testing
