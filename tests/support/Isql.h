#pragma once

#include <string>

// Runs Firebird's isql against the local test server. The SYSDBA password
// goes to isql through ISC_PASSWORD in the environment, never on its command
// line.
namespace isql {

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Takes the password from FIREBIRD_TEST_PASSWORD into ISC_USER/ISC_PASSWORD.
// Throws when the variable is not set.
void UseTestCredentials();

// isql-fb -q -bail -ch WIN1251 -i <file> [<database>].
Result RunFile(const std::string& file, const std::string& database);

// The same for a script given as text (Windows-1251 bytes).
Result RunText(const std::string& text, const std::string& database);

// The first value of a one-row query, as isql prints it in list mode.
std::string Value(const std::string& database, const std::string& query);

}  // namespace isql
