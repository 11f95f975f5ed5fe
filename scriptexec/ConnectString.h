#pragma once

// The connect string the script runner hands to the executor library:
//
//   db_name=<database>; password=<password>; user_name=<user>;
//   lc_ctype=<character set>; sql_role_name=<role>; sql_dialect=3;
//   clientlib="<client library>"
//
// Every value is in the code page the Firebird client library reads (the
// platform's ANSI code page: Windows-1251 on Windows, UTF-8 elsewhere), and
// the executor hands it to the client library unchanged.
//
// A value is written plain unless it holds a ";" or a double quote: then it
// stands between double quotes with
// every inner double quote doubled. So no value can end its piece early and
// add or change a key, whatever the operator typed. The client library is
// always quoted. Plain values are taken exactly as written, blanks included.

#include <optional>
#include <string>
#include <string_view>

namespace scriptexec {

struct ConnectParams {
  std::string database;
  std::string password;
  std::string userName;
  std::string characterSet;
  std::string roleName;
  int sqlDialect = 3;
  std::string clientLibrary;

  ConnectParams() = default;
  ConnectParams(const ConnectParams&) = default;
  ConnectParams& operator=(const ConnectParams&) = default;
  // The password is wiped from memory when the parameters go; the connect
  // string is built and read without leaving it in freed buffers.
  ~ConnectParams();
};

// The connect string of the parameters, every piece in the order above.
std::string WriteConnectString(const ConnectParams& params);

// A value as it stands after "key=": plain, or quoted when it has to be.
std::string QuoteConnectValue(std::string_view value);

struct ConnectStringResult {
  std::optional<ConnectParams> params;
  std::string error;  // why the string was refused; never holds a value
};

// Reads a connect string. Keys are case-insensitive; db_name, user_name,
// password and clientlib are required, lc_ctype and sql_role_name default to
// empty and sql_dialect to 3. An unknown or repeated key, a broken quote or a
// dialect other than 1, 2 or 3 refuses the whole string.
ConnectStringResult ParseConnectString(std::string_view text);


}  // namespace scriptexec
