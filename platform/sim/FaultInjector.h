#pragma once

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace updater::platform::sim {

// What a simulated process death throws: not an std::exception, so that no
// handler of the program takes it for an error it could deal with.
struct SimulatedCrash {
  int call = 0;  // the failable call at which the process died
};

// Counts every platform call of the simulated machine by kind (the method's
// name: "OpenService", "CopyFile", "AppendFile", ...) and decides which of
// them fail, the way a test VFS injects I/O errors. A failed call behaves as
// the operating-system call failing.
class FaultInjector {
 public:
  // Counts a call that cannot fail (closing a handle, reading the clock).
  void Count(std::string_view kind);
  // Counts a call that can fail and tells whether this one is to fail.
  // paths: the call's path arguments as absolute, normalised paths.
  bool Fails(std::string_view kind, std::initializer_list<std::string_view> paths = {});

  // The occurrence-th call of the kind (1 = the first from now on) fails.
  void FailNth(const std::string& kind, int occurrence);
  void FailEvery(const std::string& kind);
  // From the occurrence-th call of these kinds together (1 = the first from
  // now on), every call of them fails: a disk that stays full.
  void FailFrom(const std::set<std::string>& kinds, int occurrence);
  // Every failable call (of the kind; of any kind when kind is empty) whose
  // path argument is the absolute path (ignoring letter case, as the
  // simulated file system does). File calls give their
  // paths, StartProgram the program, Load the library name, Terminate the
  // process's executable text.
  void FailPath(const std::string& path, const std::string& kind = "");
  // The same for the path and everything inside it.
  void FailUnder(const std::string& folder, const std::string& kind = "");
  // The process dies at the n-th failable call from now (of any kind),
  // before the call acts: SimulatedCrash is thrown, once.
  void CrashAtCall(int n);
  // Removes every rule; the counts stay.
  void ClearRules();

  int CallCount(std::string_view kind) const;
  // Calls of the failable kinds seen so far, by kind.
  std::map<std::string, int> FailableCallCounts() const;
  // Every call in order, by kind.
  const std::vector<std::string>& CallLog() const { return log_; }
  int InjectedFailures() const { return injected_; }

 private:
  struct PathRule {
    std::string path;
    std::string kind;
    bool inside = false;
  };

  bool MatchesPathRule(std::string_view kind, std::initializer_list<std::string_view> paths) const;

  std::map<std::string, int, std::less<>> counts_;
  std::set<std::string, std::less<>> failableKinds_;
  std::vector<std::string> log_;
  std::map<std::string, std::set<int>, std::less<>> failNth_;
  std::set<std::string, std::less<>> failEvery_;
  std::vector<PathRule> pathRules_;
  std::set<std::string, std::less<>> failFromKinds_;
  int failFromCountdown_ = 0;  // calls of those kinds still to pass
  int injected_ = 0;
  int failableCalls_ = 0;
  int crashAt_ = 0;
};

}  // namespace updater::platform::sim
