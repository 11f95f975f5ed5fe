/*
 * Checks the folder and the connection string, then renders the database script and two flavours
 * of the update script into fixed file names; the checks come first, so rejected input leaves no
 * file written.
 */
#include "tools/sample/SampleFiles.h"

#include <filesystem>
#include <stdexcept>

#include "tools/sample/ScriptText.h"
#include "tools/sample/Scripts.h"

namespace sample {

std::string DefaultDatabase(const std::string& folder) {
  return "localhost/3051:" +
         (std::filesystem::absolute(folder) / kDatabaseFile).lexically_normal().string();
}

void WriteSampleFiles(const std::string& folder, const std::string& database) {
  if (database.empty()) throw std::invalid_argument("the database string is empty");
  // Read as unsigned, because a non-ASCII path byte in a signed char would be negative and count
  // as below 32.
  for (unsigned char c : database)
    if (c < 32 || c == 127) throw std::invalid_argument("the database string holds a control character");
  if (!std::filesystem::is_directory(folder)) throw std::runtime_error("no folder " + folder);
  const std::filesystem::path out(folder);
  WriteFile((out / kDatabaseScriptFile).string(), DatabaseScript7x());
  WriteFile((out / kUpdateScriptFile).string(), UpdateScript80(ScriptFlavour::Package, database));
  WriteFile((out / kIsqlUpdateScriptFile).string(), UpdateScript80(ScriptFlavour::Isql, database));
}

}  // namespace sample
