#pragma once
// The window's tests run the update engine on the engine tests' simulated
// installation: the client part alone, on a machine of its own, with no
// Firebird server anywhere, so that a run needs no database server.

#include "tests/engine/support/SimInstallation.h"

namespace updater::guitest {

inline constexpr const char* kOldClientProgram = test::SimInstallation::kOldClient;
inline constexpr const char* kNewClientProgram = test::SimInstallation::kNewClient;

class SimInstallation : public test::SimInstallation {
 public:
  SimInstallation()
      : test::SimInstallation(test::InstallationParts{.server = false, .registeredServer = false}) {}
};

}  // namespace updater::guitest
