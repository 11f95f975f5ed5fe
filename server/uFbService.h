#pragma once

// The Firebird server of the installation: which one the registry names,
// of which kind, and the stop and start of its service.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Env.h"

namespace updater {

struct TFBServParams {
  std::string RootPath;          // the server's folder, ending in a separator
  std::string ServerKind;        // "SUPER", "CLASSIC" or empty
  std::string ConnectionPrefix;  // "localhost/<port>:"
  std::string ExeName;           // the server executable's file name
  std::string ServiceName;       // the service that is stopped and started
};

// The names the detection looks for, as the platform spells them: on
// Windows "FBSRVVLMR.EXE" and the folder marker \bin\, on Linux the same
// names in lower case without ".EXE" and /bin/.
struct TFbServerNames {
  std::string ownSuperExe;
  std::string ownClassicExe;
  std::string standardSuperExe;
  std::string standardClassicExe;
  std::string folderMarker;
};

const TFbServerNames& WindowsServerNames();
const TFbServerNames& LinuxServerNames();
// The names of the platform this program was built for.
const TFbServerNames& NativeServerNames();

inline constexpr const char* kOwnServiceName = "NorvikFireXBirdServer";
inline constexpr const char* kGuardianServiceName = "FirebirdGuardianDefaultInstance";
inline constexpr std::uint32_t kPauseAfterStopMs = 15000;

// Fills params from the registry. Raises GeneralError with the operator's
// message when the registry names a server that cannot be used.
void DetectFirebirdServer(platform::Env& env, TFBServParams& params,
                          const TFbServerNames& names = NativeServerNames());

// Shows a text in a plain modal message box with an OK button.
using ShowPlainMessage = std::function<void(const std::string& text)>;

// Stops the service, ends the server processes that outlive it and pauses
// for kPauseAfterStopMs. With showMessage the end is told through show.
void StopFirebirdService(platform::Env& env, TFBServParams params, bool showMessage,
                         const ShowPlainMessage& show = {});

// Stops the service first (whatever that raises), then starts it.
void StartFirebirdService(platform::Env& env, TFBServParams params, bool showMessage,
                          const ShowPlainMessage& show = {});

}  // namespace updater
