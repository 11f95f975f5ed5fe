#pragma once

#include <string>

namespace updater::testsupport {

// The test server's SYSDBA password, FIREBIRD_TEST_PASSWORD
// (scripts/test-settings.sh). Throws when it is not set, so that a test
// stops there instead of going on with an empty password.
std::string TestPassword();

}  // namespace updater::testsupport
