/*
 * Decides which mode a server runs in and words the finding for the check. FindServerMode prefers
 * the server's own report and otherwise reads the configuration file in the server's folder.
 * Either raw value goes through ServerModeName, so a finding carries one of three fixed spellings,
 * or an empty mode with the reason in its source.
 */
#include "server/ServerMode.h"

#include <cctype>

#include "core/Path.h"
#include "core/Text.h"

namespace updater {
namespace {

constexpr const char* kConfigurationFile = "firebird.conf";
// In upper case because the key is compared after UpperLatin; any other spelling here would never
// match.
constexpr const char* kSettingName = "SERVERMODE";
// Firebird 3.0 and later run Super where the configuration names no mode.
constexpr const char* kDefaultMode = "Super";

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  // Blank text must leave here: substr throws when it starts at npos.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string ServerModeName(const std::string& value) {
  const std::string upper = UpperLatin(Trimmed(value));
  if (upper == "SUPER" || upper == "THREADEDDEDICATED") return "Super";
  if (upper == "SUPERCLASSIC" || upper == "THREADEDSHARED") return "SuperClassic";
  if (upper == "CLASSIC" || upper == "MULTIPROCESS") return "Classic";
  return {};
}

// A later line overwrites an earlier one. "ServerMode =" gives an empty string, not none, so
// FindServerMode reports it as no mode instead of taking the default.
std::optional<std::string> ServerModeSetting(const std::string& configuration) {
  std::optional<std::string> value;
  std::size_t start = 0;
  while (start < configuration.size()) {
    std::size_t end = configuration.find('\n', start);
    if (end == std::string::npos) end = configuration.size();
    std::string line = configuration.substr(start, end - start);
    start = end + 1;
    // Cut before the equals sign is sought, so a commented-out setting is skipped, and "ServerMode
    // = Classic # note" gives "Classic".
    if (const auto comment = line.find('#'); comment != std::string::npos) line.erase(comment);
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (UpperLatin(Trimmed(line.substr(0, equals))) != kSettingName) continue;
    value = Trimmed(line.substr(equals + 1));
  }
  return value;
}

ServerModeFinding FindServerMode(platform::Env& env, const TFBServParams& server,
                                 const std::optional<ReportedServerMode>& reported) {
  // A report is final: even an unrecognised value returns here, without a look at the file.
  if (reported) {
    const std::string name = ServerModeName(reported->value);
    std::string source = "as the server reports it (RDB$CONFIG";
    source += reported->configurationFile.empty() ? ", Firebird's default)"
                                                  : ", from " + reported->configurationFile + ")";
    if (!name.empty()) return {name, source};
    return {"", "the server reports \"" + reported->value + "\", not a mode Firebird names"};
  }
  if (server.RootPath.empty()) {
    return {"", "the service's command line names no server folder with its " +
                    std::string(kConfigurationFile)};
  }
  const std::string path = JoinPath(server.RootPath, kConfigurationFile);
  std::string text;
  if (!env.files.ReadFile(path, text)) return {"", "cannot read " + path};
  const std::optional<std::string> setting = ServerModeSetting(text);
  if (!setting) return {kDefaultMode, "Firebird's default: " + path + " sets no ServerMode"};
  const std::string name = ServerModeName(*setting);
  if (name.empty()) {
    return {"", "ServerMode \"" + *setting + "\" in " + path + " is not a mode Firebird names"};
  }
  return {name, "from ServerMode in " + path};
}

std::string ServerModeText(const ServerModeFinding& finding) {
  if (finding.mode.empty()) return "not known: " + finding.source;
  return finding.mode + ", " + finding.source;
}

}  // namespace updater
