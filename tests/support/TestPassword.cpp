/*
 * Reads the test server's password from the environment; an empty variable counts as unset and
 * throws too.
 */
#include "tests/support/TestPassword.h"

#include <cstdlib>
#include <stdexcept>

namespace updater::testsupport {

std::string TestPassword() {
  const char* password = std::getenv("FIREBIRD_TEST_PASSWORD");
  if (password == nullptr || *password == '\0') {
    throw std::runtime_error("FIREBIRD_TEST_PASSWORD is not set: source scripts/test-settings.sh");
  }
  return password;
}

}  // namespace updater::testsupport
