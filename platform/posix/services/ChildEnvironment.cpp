/*
 * Filters environ into a list of pointers for a child process, without copying the strings or
 * changing this process's own environment.
 */
#include "platform/posix/services/ChildEnvironment.h"

#include <string_view>

extern char** environ;

namespace updater::platform {

std::vector<char*> EnvironmentWithoutCredentials() {
  // The "=" belongs to the prefix, so a longer name such as ISC_USERNAME is kept.
  constexpr std::string_view kWithheld[] = {"ISC_USER=", "ISC_PASSWORD="};
  std::vector<char*> kept;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    bool withheld = false;
    for (const std::string_view prefix : kWithheld) withheld = withheld || variable.starts_with(prefix);
    if (!withheld) kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

}  // namespace updater::platform
