/*
 * Reads one value, DefaultPassword in the [Profiles] section, from an INI file, walking the text
 * line by line over views into a single buffer. A missing path, an unreadable file and an absent
 * key all give an empty string, so callers cannot tell them apart.
 */
#include "window/ProfileSettings.h"

#include <string_view>

namespace updater::window {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // The carriage return is trimmed at the end only, where a CRLF line keeps it after the split at
  // the newline.
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool SameKey(std::string_view a, std::string_view b) {
  // INI keys and sections are compared without regard to letter case, as
  // Windows compares them.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string ReadDefaultPassword(platform::Env& env, const std::string& settingsPath) {
  std::string bytes;
  if (settingsPath.empty() || !env.files.ReadFile(settingsPath, bytes)) return {};
  bool inProfiles = false;
  std::string_view rest(bytes);
  // A UTF-8 byte order mark, as Notepad writes one, is no part of the text.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = Trimmed(rest.substr(0, end));
    // The last line may lack a newline; without this test npos + 1 would wrap to 0 and the loop
    // would never end.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A lone "[" fails the first test, so the length never goes below zero. Any other header
      // switches the section off again.
      inProfiles = line.back() == ']' && SameKey(Trimmed(line.substr(1, line.size() - 2)), "Profiles");
      continue;
    }
    const auto equals = line.find('=');
    if (!inProfiles || equals == std::string_view::npos) continue;
    if (!SameKey(Trimmed(line.substr(0, equals)), "DefaultPassword")) continue;
    std::string_view value = Trimmed(line.substr(equals + 1));
    // One pair of quotes is removed, which lets a value keep outer spaces: "  ab " in quotes stays
    // as written. The size test keeps a single quote mark from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // The first match wins, even when its value is empty.
    return std::string(value);
  }
  return {};
}

}  // namespace updater::window
