#pragma once

// What an operator watching a long script wants to know of the statement
// that runs now: for a metadata change, its kind and the object it
// changes, as "ALTER TABLE CLIENTS" or "CREATE INDEX IX_DATE ON ORDERS".

#include <string>
#include <string_view>

namespace updater {

// The kind and object of a DDL statement, unquoted names in capitals as
// the server keeps them, quoted ones as written; the table an index or a
// trigger belongs to after ON or FOR; the object of a GRANT, REVOKE or
// COMMENT after ON. Empty for any statement that is not DDL. The text stays
// in the script's own code page.
std::string DdlSubject(std::string_view statement);

}  // namespace updater
