/*
 * Decides call by call whether a simulated platform call fails, from counters and from rules set
 * beforehand. Fails raises one counter for the kind and one for all failable calls, tests the
 * crash point, then combines the rules, where one match is enough. FailNth and CrashAtCall turn
 * their relative positions into absolute counts when they are called.
 */
#include "platform/sim/FaultInjector.h"

#include "platform/sim/SimPath.h"

namespace updater::platform::sim {

void FaultInjector::Count(std::string_view kind) {
  ++counts_[std::string(kind)];
  log_.emplace_back(kind);
}

bool FaultInjector::Fails(std::string_view kind, std::initializer_list<std::string_view> paths) {
  const int occurrence = ++counts_[std::string(kind)];
  if (++failableCalls_ == crashAt_) {
    crashAt_ = 0;
    throw SimulatedCrash{failableCalls_};
  }
  failableKinds_.emplace(kind);
  log_.emplace_back(kind);
  bool fail = failEvery_.count(kind) > 0 || MatchesPathRule(kind, paths);
  if (const auto nth = failNth_.find(kind); nth != failNth_.end()) {
    fail = fail || nth->second.count(occurrence) > 0;
  }
  if (failFromKinds_.count(kind) > 0) {
    // The countdown runs even when another rule already fails the call, and stays at 0 once there.
    // Set to 2, the first call leaves 1 and passes; the second leaves 0 and fails, as do later
    // ones.
    if (failFromCountdown_ > 0) --failFromCountdown_;
    fail = fail || failFromCountdown_ == 0;
  }
  if (fail) ++injected_;
  return fail;
}

bool FaultInjector::MatchesPathRule(std::string_view kind,
                                    std::initializer_list<std::string_view> paths) const {
  for (const auto& rule : pathRules_) {
    if (!rule.kind.empty() && rule.kind != kind) continue;
    for (const auto path : paths) {
      // Rule paths were folded when stored, so both sides compare without regard to letter case.
      const std::string folded = FoldCase(path);
      if (rule.inside ? IsSameOrInside(folded, rule.path) : folded == rule.path) return true;
    }
  }
  return false;
}

void FaultInjector::CrashAtCall(int n) { crashAt_ = failableCalls_ + n; }

void FaultInjector::FailNth(const std::string& kind, int occurrence) {
  // After 3 calls of the kind, occurrence 1 stores 4, the number Fails gives the next call.
  failNth_[kind].insert(CallCount(kind) + occurrence);
}

void FaultInjector::FailEvery(const std::string& kind) { failEvery_.insert(kind); }

void FaultInjector::FailPath(const std::string& path, const std::string& kind) {
  pathRules_.push_back({FoldCase(NormalPath(path)), kind, false});
}

void FaultInjector::FailUnder(const std::string& folder, const std::string& kind) {
  pathRules_.push_back({FoldCase(NormalPath(folder)), kind, true});
}

void FaultInjector::FailFrom(const std::set<std::string>& kinds, int occurrence) {
  failFromKinds_.insert(kinds.begin(), kinds.end());
  // The countdown is shared: a second FailFrom adds its kinds to the earlier ones and restarts it
  // for all of them.
  failFromCountdown_ = occurrence;
}

void FaultInjector::ClearRules() {
  failFromKinds_.clear();
  failNth_.clear();
  failEvery_.clear();
  pathRules_.clear();
}

int FaultInjector::CallCount(std::string_view kind) const {
  const auto found = counts_.find(kind);
  return found == counts_.end() ? 0 : found->second;
}

std::map<std::string, int> FaultInjector::FailableCallCounts() const {
  std::map<std::string, int> result;
  for (const auto& kind : failableKinds_) result[kind] = CallCount(kind);
  return result;
}

}  // namespace updater::platform::sim
