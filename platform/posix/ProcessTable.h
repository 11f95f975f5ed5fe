#pragma once

// The process list of /proc.

#include <optional>
#include <string>
#include <vector>

#include "platform/Processes.h"

namespace updater::platform {

// The name a process is known by: the base name of its executable file,
// else (a file it may not read) of its first argument, else its command
// name ("comm", for kernel threads).
std::string ProcessName(const std::string& exeLink, const std::string& commandLineBytes,
                        const std::string& comm);

// What tells a process's PID namespace: the target of its ns/pid link and
// the text of its status file, each empty when it cannot be read.
struct PidNamespaceFacts {
  std::string namespaceLink;
  std::string status;
};

// Whether a process lives in the PID namespace of the process whose facts
// are ours; true when the facts cannot tell.
bool SharesPidNamespace(const PidNamespaceFacts& process, const PidNamespaceFacts& ours);

// Every live process of our own PID namespace that /proc lists, with its
// name and start time. nullopt when /proc cannot be read.
std::optional<std::vector<ProcessEntry>> ReadProcessTable();

}  // namespace updater::platform
