#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Handle.h"

namespace updater::platform {

struct ProcessEntry {
  std::uint32_t processId = 0;
  // A bare file name or a path, depending on the system (at most 260 chars).
  std::string executable;
  // Where process ids are soon reused (Linux): the start time that tells
  // this process from a later one with the same id. 0 where not used.
  std::uint64_t startTime = 0;
};

// The program and its parameter text travel apart, so that no character of
// the path (a double quote in a Linux folder name) can ever be read as the
// end of the program and the start of the parameters.
struct ProgramStart {
  std::string program;        // the program's path
  std::string parameters;     // as Windows puts it right after the quoted path
  std::string workingFolder;  // empty: the caller's current folder
  int showMode = 1;           // a Windows show-window number; Linux ignores it
};

// The error mode without the system's boxes for critical errors.
constexpr std::uint32_t kFailCriticalErrors = 1;

// Process snapshot and termination, privileges, program start and wait.
class Processes {
 public:
  virtual ~Processes() = default;

  // nullopt when the snapshot cannot be taken.
  virtual std::optional<std::vector<ProcessEntry>> Snapshot() = 0;
  // Opens the process of a snapshot entry for termination and ends it with
  // exit code 0. An open failure counts as a failed termination, and so does
  // an id that no longer belongs to the process the snapshot saw.
  virtual bool Terminate(const ProcessEntry& process) = 0;
  // Enables or disables the debug privilege in the own token; true when the
  // adjustment left no error. Linux has no such privilege to adjust: there
  // it changes nothing and always returns true, and whether a process may
  // be ended is for Terminate's signal alone to find out.
  virtual bool AdjustDebugPrivilege(bool enable) = 0;
  // Sets the process's error mode and returns the one it replaces, for
  // restoring. kFailCriticalErrors keeps the system from asking the user
  // about drives without a medium while a dialog browses them. Linux never
  // asks: there it sets nothing and always returns 0.
  virtual std::uint32_t SetErrorMode(std::uint32_t mode) = 0;

  // Starts a program in a new console, inheriting no handles. kNoHandle when
  // it cannot be started. On Linux there is no new console: the program
  // reads /dev/null and writes to the updater's own output and error, and
  // inherits no other descriptor.
  virtual Handle StartProgram(const ProgramStart& start) = 0;
  // Waits without a time limit for the program to end and returns its exit
  // code; closes the handle.
  virtual std::uint32_t WaitAndClose(Handle program) = 0;
};

}  // namespace updater::platform
