#pragma once

#include <string>

namespace sample {

// File names of the generated sample, inside the output folder.
inline constexpr const char* kDatabaseScriptFile = "velmora-7.1-database.sql";
inline constexpr const char* kUpdateScriptFile = "update-8.0.sql";
inline constexpr const char* kIsqlUpdateScriptFile = "update-8.0-isql.sql";
inline constexpr const char* kDatabaseFile = "Velmora.fdb";

// The isql connection string of the sample database in `folder` on the
// local test server.
std::string DefaultDatabase(const std::string& folder);

// Writes the three scripts into `folder` (which must exist). `database` is
// the connection string the isql copy of the update reconnects to. Throws std::invalid_argument for a database string
// with control characters, std::runtime_error when a file cannot be written.
void WriteSampleFiles(const std::string& folder, const std::string& database);

}  // namespace sample
