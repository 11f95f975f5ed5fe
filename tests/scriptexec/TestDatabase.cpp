/*
 * Creates a Firebird database, or takes one that exists, and reads single values back from it
 * through the client library's C interface. Query opens an attachment of its own on each call and
 * closes it before returning or throwing, so no connection is held between calls. OtherAttachments
 * relies on this when it leaves out only the connection it runs on.
 */
#include "tests/scriptexec/TestDatabase.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <stdexcept>
#include <vector>

#include "fbclient/ParameterBlock.h"
#include "fbclient/StatusVector.h"
#include "platform/Env.h"

namespace scriptexec::testing {

using updater::fbclient::ParameterBlock;
using updater::fbclient::RaiseOnError;

// The path is built from folder_, which is declared before file_ and so exists by then.
TestDatabase::TestDatabase()
    : file_(folder_.In("test.fdb")),
      library_(std::make_unique<updater::fbclient::FbClientLibrary>(
          updater::platform::DefaultEnv().libraries, kClientLibrary)) {
  const auto& api = library_->Api();
  const std::string sql = "CREATE DATABASE '" + DatabaseString() + "' USER 'SYSDBA' PASSWORD '" +
                          TestPassword() + "' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251";
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  // CREATE DATABASE runs with no attachment or transaction, so both handles go in as 0 and db
  // comes back attached. The length 0 means a null-terminated string, and 3 is the SQL dialect.
  api.isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), 3, nullptr);
  RaiseOnError(api, status);
  // Without this detach the creating connection would stay open and be counted by
  // OtherAttachments.
  api.isc_detach_database(status, &db);
  RaiseOnError(api, status);
}

// folder_ is still made and removed here, but it stays empty of this database, which keeps its own
// place.
TestDatabase::TestDatabase(std::string existingFile)
    : file_(std::move(existingFile)),
      library_(std::make_unique<updater::fbclient::FbClientLibrary>(
          updater::platform::DefaultEnv().libraries, kClientLibrary)) {}

// Members go in reverse order: the library first, the folder with a newly created database's file
// last.
TestDatabase::~TestDatabase() = default;

ConnectParams TestDatabase::Params() const {
  ConnectParams params;
  params.database = DatabaseString();
  params.userName = "SYSDBA";
  params.password = TestPassword();
  params.characterSet = "WIN1251";
  params.clientLibrary = kClientLibrary;
  return params;
}

std::string TestDatabase::Query(const std::string& sql) {
  const auto& api = library_->Api();
  ISC_STATUS_ARRAY status;
  ParameterBlock dpb;
  dpb.Byte(isc_dpb_version1)
      .String(isc_dpb_user_name, "SYSDBA")
      .String(isc_dpb_password, TestPassword())
      .String(isc_dpb_lc_ctype, "WIN1251");
  const std::string name = DatabaseString();
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  isc_stmt_handle stmt = 0;
  // Attaching stays outside the try block: if it fails there is no handle to release.
  api.isc_attach_database(status, 0, name.c_str(), &db, static_cast<short>(dpb.Length()), dpb.Data());
  RaiseOnError(api, status);

  std::string result;
  std::vector<char> sqldaBytes(XSQLDA_LENGTH(1));
  auto* sqlda = reinterpret_cast<XSQLDA*>(sqldaBytes.data());
  sqlda->version = SQLDA_VERSION1;
  sqlda->sqln = 1;
  // Larger than the longest CHAR or VARCHAR Firebird allows, with the two length bytes included.
  std::vector<char> value(40000);
  short indicator = 0;
  try {
    api.isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
    RaiseOnError(api, status);
    api.isc_dsql_allocate_statement(status, &db, &stmt);
    RaiseOnError(api, status);
    api.isc_dsql_prepare(status, &tr, &stmt, 0, sql.c_str(), 3, sqlda);
    RaiseOnError(api, status);
    XSQLVAR& var = sqlda->sqlvar[0];
    // The lowest bit of sqltype only says that the column may be null, so it is masked off: 449
    // becomes 448, SQL_VARYING.
    const bool varying = (var.sqltype & ~1) == SQL_VARYING;
    if (!varying && (var.sqltype & ~1) != SQL_TEXT) {
      throw std::runtime_error("the test query must give CHAR or VARCHAR: " + sql);
    }
    var.sqldata = value.data();
    var.sqlind = &indicator;
    api.isc_dsql_execute(status, &tr, &stmt, 3, nullptr);
    RaiseOnError(api, status);
    const ISC_STATUS fetched = api.isc_dsql_fetch(status, &stmt, 3, sqlda);
    // 100 means the end of the rows, not an error, so it is tested before the status is checked.
    if (fetched == 100) {
      result = "<no rows>";
    } else {
      RaiseOnError(api, status);
      if (indicator < 0) {
        result = "<null>";
      } else if (varying) {
        // A VARCHAR starts with its length in two bytes, low byte first: 5 and 1 give 5 + 256 =
        // 261. The unsigned casts keep bytes above 127 from turning negative.
        const auto length = static_cast<unsigned char>(value[0]) |
                            (static_cast<unsigned char>(value[1]) << 8);
        result.assign(value.data() + 2, length);
      } else {
        // A CHAR comes at its full declared width, so its trailing blanks stay in the result.
        result.assign(value.data(), var.sqllen);
      }
    }
  } catch (...) {
    // Cleanup reports into a status array of its own and the first error is rethrown. Handles
    // still 0 were never opened and are skipped; the transaction ends before the detach, which
    // would fail while it is active.
    ISC_STATUS_ARRAY ignored;
    if (stmt) api.isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
    if (tr) api.isc_rollback_transaction(ignored, &tr);
    api.isc_detach_database(ignored, &db);
    throw;
  }
  api.isc_dsql_free_statement(status, &stmt, DSQL_drop);
  api.isc_commit_transaction(status, &tr);
  api.isc_detach_database(status, &db);
  return result;
}

// The count is cast to VARCHAR because Query refuses numeric columns, and count(*) gives a row
// even when nothing matches, so stoi gets a number.
int TestDatabase::OtherAttachments() {
  return std::stoi(
      Query("select cast(count(*) as varchar(10)) from mon$attachments "
            "where mon$attachment_id <> current_connection and mon$system_flag = 0"));
}

}  // namespace scriptexec::testing
