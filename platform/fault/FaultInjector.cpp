/*
 * Tallies platform calls by kind and by path key, and matches each failable call against the armed
 * rules. Fails drives this: it updates the tallies, asks FailureOf for a reason, and keeps that
 * reason for LastInjectedError. The arming methods turn "from now on" numbers into absolute ones
 * by adding the current tallies, so the tallies must outlive the rules.
 */
#include "platform/fault/FaultInjector.h"

#include <utility>

#include "core/Path.h"

namespace updater::platform::fault {

FaultInjector::FaultInjector(PathKey pathKey) : pathKey_(std::move(pathKey)) {}

std::string FaultInjector::KeyOf(std::string_view path) const {
  // Without a key function, paths compare byte for byte.
  return pathKey_ ? pathKey_(path) : std::string(path);
}

void FaultInjector::Count(std::string_view kind) {
  ++counts_[std::string(kind)];
  log_.emplace_back(kind);
}

bool FaultInjector::Fails(std::string_view kind, std::initializer_list<std::string_view> paths) {
  const int occurrence = ++counts_[std::string(kind)];
  if (++failableCalls_ == crashAt_) {
    // Disarms before throwing; the call number is at least 1 here, so 0 can never match again.
    crashAt_ = 0;
    throw SimulatedCrash{failableCalls_};
  }
  failableKinds_.emplace(kind);
  log_.emplace_back(kind);
  // Must come before FailureOf: path rules compare against a tally that already includes this
  // call.
  for (const auto path : paths) ++countsAt_[KeyOf(path)][std::string(kind)];
  const auto failure = FailureOf(kind, occurrence, paths);
  if (!failure) return false;
  ++injected_;
  lastInjected_ = *failure;
  return true;
}

std::optional<ErrorKind> FaultInjector::FailureOf(std::string_view kind, int occurrence,
                                                  std::initializer_list<std::string_view> paths) {
  std::optional<ErrorKind> failure;
  if (failFromKinds_.count(kind) > 0) {
    // With occurrence 3 the countdown runs 2, 1, 0: the third call fails, and since it then stays
    // at 0, so does each later one.
    if (failFromCountdown_ > 0) --failFromCountdown_;
    if (failFromCountdown_ == 0) failure = ErrorKind::NoSpace;
  }
  if (const auto nth = failNth_.find(kind); nth != failNth_.end()) {
    if (const auto at = nth->second.find(occurrence); at != nth->second.end()) failure = at->second;
  }
  // Later checks overwrite earlier ones, so an every-call rule beats a numbered one, which beats
  // the countdown; path rules are asked only when none of these matched.
  if (const auto every = failEvery_.find(kind); every != failEvery_.end()) failure = every->second;
  if (!failure) failure = PathRuleFailure(kind, paths);
  return failure;
}

SystemError FaultInjector::LastInjectedError() const {
  switch (lastInjected_) {
    case ErrorKind::NoSpace: return {lastInjected_, "injected fault: no space left on the disk"};
    case ErrorKind::AccessDenied: return {lastInjected_, "injected fault: access denied"};
    case ErrorKind::NotFound: return {lastInjected_, "injected fault: no such file"};
    case ErrorKind::HeldByOtherProgram: return {lastInjected_, "injected fault: held by another program"};
    case ErrorKind::Other: break;
  }
  return {lastInjected_, "injected fault"};
}

std::optional<ErrorKind> FaultInjector::PathRuleFailure(
    std::string_view kind, std::initializer_list<std::string_view> paths) const {
  for (const auto& rule : pathRules_) {
    if (!rule.kind.empty() && rule.kind != kind) continue;
    for (const auto path : paths) {
      const std::string key = KeyOf(path);
      if (!(rule.inside ? IsSameOrInside(key, rule.path) : key == rule.path)) continue;
      // The first matching rule in the order added decides the error; a numbered rule that is not
      // yet due lets the search go on.
      if (rule.occurrence == 0 || CallCountAt(path, kind) == rule.occurrence) return rule.error;
    }
  }
  return std::nullopt;
}

void FaultInjector::FailNthAt(const std::string& path, const std::string& kind, int occurrence,
                              ErrorKind error) {
  // With 2 calls already seen on the path, occurrence 1 is stored as 3.
  pathRules_.push_back({KeyOf(path), kind, false, CallCountAt(path, kind) + occurrence, error});
}

int FaultInjector::CallCountAt(std::string_view path, std::string_view kind) const {
  const auto byPath = countsAt_.find(KeyOf(path));
  if (byPath == countsAt_.end()) return 0;
  const auto found = byPath->second.find(kind);
  return found == byPath->second.end() ? 0 : found->second;
}

void FaultInjector::CrashAtCall(int n) { crashAt_ = failableCalls_ + n; }

void FaultInjector::FailNth(const std::string& kind, int occurrence, ErrorKind error) {
  // Arming the same absolute call again replaces its error.
  failNth_[kind][CallCount(kind) + occurrence] = error;
}

void FaultInjector::FailEvery(const std::string& kind, ErrorKind error) { failEvery_[kind] = error; }

void FaultInjector::FailPath(const std::string& path, const std::string& kind) {
  pathRules_.push_back({KeyOf(path), kind, false});
}

void FaultInjector::FailUnder(const std::string& folder, const std::string& kind) {
  pathRules_.push_back({KeyOf(folder), kind, true});
}

void FaultInjector::FailFrom(const std::set<std::string>& kinds, int occurrence) {
  // Kinds add up over several calls, but all share the one countdown, which restarts here.
  failFromKinds_.insert(kinds.begin(), kinds.end());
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
  // Kinds seen only by Count are left out, as no rule can fail them.
  for (const auto& kind : failableKinds_) result[kind] = CallCount(kind);
  return result;
}

}  // namespace updater::platform::fault
