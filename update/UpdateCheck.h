#pragma once
// The preflight check: the update run's own preconditions, evaluated by the
// engine's own code without changing anything (no service, no database
// mode, no rename), including what the run would only meet after its
// downtime has begun.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "server/ServerAdmin.h"
#include "server/ServerMode.h"
#include "update/uUpdate.h"

namespace updater {

struct CheckFinding {
  std::string subject;  // "parts", "users", "free space", ...
  bool passed = false;
  std::string text;  // UTF-8
};

struct CheckResult {
  std::vector<CheckFinding> findings;
  int scriptStatements = 0;
  // Read when the installation has its server part and the server answered.
  std::optional<std::vector<AttachedUser>> attachedUsers;
  std::optional<ServerModeFinding> serverMode;
  bool Ready() const;
};

// Free space asked for the database as the run's free-space check counts
// it: factor times its size, both in whole mebibytes, against the volume's
// total free space.
inline constexpr unsigned kMebibyteShift = 20;
inline bool EnoughFreeSpace(std::uint64_t databaseBytes, std::uint64_t totalFreeBytes,
                            std::uint8_t factor) {
  return (totalFreeBytes >> kMebibyteShift) >= factor * (databaseBytes >> kMebibyteShift);
}

// Runs the checks in the order the update meets them; a finding that makes
// the later ones meaningless (no folder, no part, a damaged package) ends
// the list. usersMayBeCutOff: the warning before the users are cut off is
// answered Yes.
CheckResult RunUpdateCheck(platform::Env& env, UpdateEngine& engine, const ProfileValues& profile,
                           const std::string& programFolderText, const std::string& password,
                           bool usersMayBeCutOff);

}  // namespace updater
