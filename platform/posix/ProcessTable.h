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

// Every live process /proc lists, with its name and start time. nullopt
// when /proc cannot be read.
std::optional<std::vector<ProcessEntry>> ReadProcessTable();

}  // namespace updater::platform
