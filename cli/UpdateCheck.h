#pragma once
// --check: everything an update looks at before it changes anything, run
// without changing anything: no service, no database mode, no rename.

#include <cstdint>
#include <string>
#include <vector>

#include "update/uUpdate.h"

namespace updater::cli {

struct CheckFinding {
  std::string subject;  // "parts", "users", "free space", ...
  bool passed = false;
  std::string text;     // UTF-8
};

struct CheckResult {
  std::vector<CheckFinding> findings;
  int scriptStatements = 0;
  bool Ready() const;
};

// Free space asked for the database: factor times its size, both in whole
// mebibytes, as the update's own check counts them.
inline constexpr unsigned kMebibyteShift = 20;
inline bool EnoughFreeSpace(std::uint64_t databaseBytes, std::uint64_t freeBytes,
                            std::uint8_t factor) {
  return (freeBytes >> kMebibyteShift) >= factor * (databaseBytes >> kMebibyteShift);
}

// Runs the checks in the order the update meets them; a finding that makes
// the later ones meaningless (no folder, no part) ends the list.
CheckResult RunUpdateCheck(platform::Env& env, UpdateEngine& engine, const ProfileValues& profile,
                           const std::string& programFolderText, const std::string& password,
                           bool usersMayBeCutOff);

}  // namespace updater::cli
