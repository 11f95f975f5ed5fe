#pragma once

// The mode a Firebird server runs in: Super, SuperClassic or Classic.
// Since Firebird 3.0 one server binary runs all three, so the executable's
// name no longer tells it; the server's own report (Firebird 4.0 and later)
// or the ServerMode setting of the configuration in its folder does.

#include <optional>
#include <string>

#include "platform/Env.h"
#include "server/uFbService.h"

namespace updater {

struct ServerModeFinding {
  std::string mode;    // "Super", "SuperClassic", "Classic", or "" when not known
  std::string source;  // where it was found, as the check names it
};

// What the server itself reported: its ServerMode value and the file the
// value came from ("" where it is Firebird's default).
struct ReportedServerMode {
  std::string value;
  std::string configurationFile;
};

// "Super", "SuperClassic" or "Classic" for any of the names Firebird takes
// for a mode (ThreadedDedicated, ThreadedShared and MultiProcess too, in
// any case); empty for any other word.
std::string ServerModeName(const std::string& value);

// The value of the last ServerMode line of a firebird.conf text, comments
// left out; none where no line sets it.
std::optional<std::string> ServerModeSetting(const std::string& configuration);

// The server's report where there is one, else the setting in
// <RootPath>firebird.conf, else Firebird's default where that file sets
// none. Reads through env.files; changes nothing.
ServerModeFinding FindServerMode(platform::Env& env, const TFBServParams& server,
                                 const std::optional<ReportedServerMode>& reported);

// The check's text: "SuperClassic, from ServerMode in /opt/fb/firebird.conf".
std::string ServerModeText(const ServerModeFinding& finding);

}  // namespace updater
