#pragma once

// System utilities: stateless operations over the platform layer. Service,
// process, privilege and copy operations report failure through their
// result; the others raise GeneralError with the operator's message.

#include <cstdint>
#include <optional>
#include <string>

#include "core/MessagePump.h"
#include "platform/Env.h"

namespace updater {

// A service wait gives up when the check point has not risen for this long.
inline constexpr std::uint32_t kServiceStallLimitMs = 60000;

bool StartServiceByName(platform::Env& env, const std::string& machine, const std::string& service);
bool StopServiceByName(platform::Env& env, const std::string& machine, const std::string& service);
std::uint32_t QueryServiceState(platform::Env& env, const std::string& machine, const std::string& service);

// -1: no process matched; 1: every match terminated; 0: a termination failed
// or the process list could not be read.
int TerminateProcessesByName(platform::Env& env, const std::string& executable);
bool SetDebugPrivilege(platform::Env& env, bool enable);

// The Windows folder with a trailing separator.
std::string GetWindowsFolder(platform::Env& env);

// Clears read-only and hidden on the destination, then copies over it.
bool CopyFileForced(platform::Env& env, const std::string& source, const std::string& destination);

// parameters: appended right after the quoted path (begins with its own blank).
std::uint32_t RunProgramAndWait(platform::Env& env, MessagePump& pump, const std::string& program,
                                const std::optional<std::string>& parameters, int showMode);

// The size shifted right by shift, as a signed 32-bit number; -1 when the
// file cannot be opened for exclusive reading.
std::int32_t GetFileSizeShr(platform::Env& env, const std::string& file, unsigned shift);

void CheckFreeSize(platform::Env& env, MessagePump& pump, const std::string& file,
                   const std::string& folder, std::uint8_t factor);

std::string ReplaceAllText(std::string text, const std::string& pattern, const std::string& replacement);

}  // namespace updater
