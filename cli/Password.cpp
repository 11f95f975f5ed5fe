/*
 * Reads the password from a single source: --password-file, when given, wins over the environment,
 * and "-" turns it to standard input.
 */
#include "cli/Password.h"

#include <cstdlib>

#include "cli/Console.h"
#include "core/Errors.h"
#include "core/SecretText.h"

namespace updater::cli {

// Without a line end the search gives npos, and substr returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string ReadPassword(const Options& options, platform::FileSystem& files) {
  if (!options.passwordFile) {
    const char* fromEnvironment = std::getenv("ISC_PASSWORD");
    // getenv returns null for an unset variable, which std::string must not be built from.
    return fromEnvironment ? fromEnvironment : "";
  }
  if (*options.passwordFile == "-") {
    std::optional<std::string> line = ReadConsoleSecretLine();
    if (!line) throw GeneralError("The password was expected on standard input.");
    return *line;
  }
  std::string content;
  if (!files.ReadFile(files.FullPath(*options.passwordFile), content)) {
    throw GeneralError("Cannot read the password file " + *options.passwordFile + ".");
  }
  std::string password = FirstLine(content);
  WipeText(content);
  return password;
}

}  // namespace updater::cli
