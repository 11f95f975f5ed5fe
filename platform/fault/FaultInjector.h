#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemError.h"

namespace updater::platform::fault {

// What a simulated process death throws: not an std::exception, so that no
// handler of the program takes it for an error it could deal with.
struct SimulatedCrash {
  int call = 0;  // the failable call at which the process died
};

// Counts every platform call made through a fault-injecting environment by
// kind (the method's name: "OpenService", "CopyFile", "AppendFile", ...) and
// decides which of them fail, the way a test VFS injects I/O errors. A
// failed call behaves as the operating-system call failing, before it acts.
class FaultInjector {
 public:
  // The key under which a path argument is compared with the paths of the
  // rules: the wrapped system's own notion of the same file (on a Windows
  // machine, letter case does not count).
  using PathKey = std::function<std::string(std::string_view path)>;

  explicit FaultInjector(PathKey pathKey = {});

  // Counts a call that cannot fail (closing a handle, reading the clock).
  void Count(std::string_view kind);
  // Counts a call that can fail and tells whether this one is to fail.
  // paths: the call's path arguments, absolute.
  bool Fails(std::string_view kind, std::initializer_list<std::string_view> paths = {});

  // The occurrence-th call of the kind (1 = the first from now on) fails,
  // for the reason error.
  void FailNth(const std::string& kind, int occurrence, ErrorKind error = ErrorKind::Other);
  void FailEvery(const std::string& kind, ErrorKind error = ErrorKind::Other);
  // From the occurrence-th call of these kinds together (1 = the first from
  // now on), every call of them fails: a disk that stays full (no space).
  void FailFrom(const std::set<std::string>& kinds, int occurrence);
  // Every failable call (of the kind; of any kind when kind is empty) whose
  // path argument is the absolute path (compared by their keys). File calls
  // give their paths, StartProgram the program, Load the library name,
  // Terminate the process's executable text.
  void FailPath(const std::string& path, const std::string& kind = "");
  // The same for the path and everything inside it.
  void FailUnder(const std::string& folder, const std::string& kind = "");
  // Only the occurrence-th call of the kind on the path (1 = the first from
  // now on), for the reason error: one write of one file.
  void FailNthAt(const std::string& path, const std::string& kind, int occurrence,
                 ErrorKind error = ErrorKind::Other);
  // Calls of the kind on the path seen so far (counted for every path).
  int CallCountAt(std::string_view path, std::string_view kind) const;
  // The process dies at the n-th failable call from now (of any kind),
  // before the call acts: SimulatedCrash is thrown, once.
  void CrashAtCall(int n);
  // Removes every rule; the counts stay.
  void ClearRules();
  // An injected CopyFile failure first writes the target's first half, as
  // a copy that runs out of space or loses its source midway leaves it.
  void SetPartialCopyOnFailure(bool partial) { partialCopy_ = partial; }
  bool PartialCopyOnFailure() const { return partialCopy_; }

  int CallCount(std::string_view kind) const;
  // Calls of the failable kinds seen so far, by kind.
  std::map<std::string, int> FailableCallCounts() const;
  // Every call in order, by kind.
  const std::vector<std::string>& CallLog() const { return log_; }
  int InjectedFailures() const { return injected_; }
  // Why the last failure injected failed, in the words of the system.
  SystemError LastInjectedError() const;

 private:
  struct PathRule {
    std::string path;
    std::string kind;
    bool inside = false;
    int occurrence = 0;  // of the kind on the path; 0: every one
    ErrorKind error = ErrorKind::Other;
  };

  // The reason of a rule that fails this call, if any.
  std::optional<ErrorKind> FailureOf(std::string_view kind, int occurrence,
                                     std::initializer_list<std::string_view> paths);
  std::optional<ErrorKind> PathRuleFailure(std::string_view kind,
                                           std::initializer_list<std::string_view> paths) const;
  std::string KeyOf(std::string_view path) const;

  PathKey pathKey_;
  std::map<std::string, int, std::less<>> counts_;
  // By path key, then kind.
  std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>> countsAt_;
  std::set<std::string, std::less<>> failableKinds_;
  std::vector<std::string> log_;
  std::map<std::string, std::map<int, ErrorKind>, std::less<>> failNth_;
  std::map<std::string, ErrorKind, std::less<>> failEvery_;
  std::vector<PathRule> pathRules_;
  std::set<std::string, std::less<>> failFromKinds_;
  int failFromCountdown_ = 0;  // calls of those kinds still to pass
  int injected_ = 0;
  ErrorKind lastInjected_ = ErrorKind::Other;
  int failableCalls_ = 0;
  int crashAt_ = 0;
  bool partialCopy_ = false;
};

}  // namespace updater::platform::fault
