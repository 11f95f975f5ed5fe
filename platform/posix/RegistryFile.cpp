/*
 * Turns the text of a REGEDIT4 export into a map from key paths to string values, keeping the keys
 * under HKEY_LOCAL_MACHINE. ParseRegistryFile walks the lines once, with a pointer to the current
 * section's values as its state, and throws a GeneralError naming file and line at the first line
 * it refuses. Key paths go through NormalizeKeyPath and value names through FoldRegistryName
 * before they become map keys, so a lookup must fold its names the same way to find them.
 */
#include "platform/posix/RegistryFile.h"

#include <cctype>

#include "core/Errors.h"

namespace updater::platform {
namespace {

// Lower case, because it is compared with paths that are already folded.
constexpr const char* kMachineHive = "hkey_local_machine";

// Does not return, so the parser can go on after a failed check's call as if the check had held.
[[noreturn]] void Malformed(const std::string& fileName, int line, const std::string& what) {
  throw GeneralError("Файл реестра \"" + fileName + "\" повреждён, строка " +
                     std::to_string(line) + ": " + what);
}

// Reads a double-quoted string starting at text[pos] (which is the quote),
// undoing the \\ and \" escapes. Leaves pos after the closing quote.
bool ReadQuoted(const std::string& text, std::size_t& pos, std::string& out) {
  // Fails on an unclosed quote and on a backslash before any other character. On failure pos and
  // out are left half advanced, so a caller must not go on with them.
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (pos >= text.size()) return false;
      const char next = text[pos++];
      if (next != '\\' && next != '"') return false;
      out += next;
    } else {
      out += c;
    }
  }
  return false;
}

// Dropping \r here is what lets files with CRLF line ends parse, since the parser splits at \n
// alone.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// No digits count as a failure, so a bare "dword:" is refused.
bool IsHexDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

// Works on the UTF-8 bytes without a locale; letters other than Latin and Russian pass through
// unchanged. A folded name keeps its length in bytes.
std::string FoldRegistryName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
      continue;
    }
    // Cyrillic capitals in UTF-8: D0 90..AF (А..Я) and D0 81 (Ё).
    if (c == 0xD0 && i + 1 < name.size()) {
      const auto d = static_cast<unsigned char>(name[i + 1]);
      // Lower case stays under the same lead byte here: А, D0 90, becomes D0 B0.
      if (d >= 0x90 && d <= 0x9F) {
        out += static_cast<char>(0xD0);
        out += static_cast<char>(d + 0x20);  // а..п
        ++i;
        continue;
      }
      // From Р on, the small letters move to lead byte D1: D0 A0 becomes D1 80.
      if (d >= 0xA0 && d <= 0xAF) {
        out += static_cast<char>(0xD1);
        out += static_cast<char>(d - 0x20);  // р..я
        ++i;
        continue;
      }
      if (d == 0x81) {
        out += static_cast<char>(0xD1);
        out += static_cast<char>(0x91);  // ё
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string NormalizeKeyPath(const std::string& key) {
  std::string out;
  for (char c : FoldRegistryName(key)) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

RegistryFileContents ParseRegistryFile(const std::string& text, const std::string& fileName) {
  RegistryFileContents contents;
  bool headerSeen = false;
  // The values of the current section, or null outside HKEY_LOCAL_MACHINE.
  std::map<std::string, std::string>* section = nullptr;
  bool inSection = false;
  bool continuing = false;  // a hex value goes on in the next line

  std::size_t start = 0;
  int lineNumber = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::string trimmed = Trim(line);

    // Lines of a continued hex value are skipped unread, and the first one without a final
    // backslash, even a blank one, ends it.
    if (continuing) {
      continuing = !trimmed.empty() && trimmed.back() == '\\';
      continue;
    }
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (!headerSeen) {
      if (trimmed != "REGEDIT4") Malformed(fileName, lineNumber, "нет заголовка REGEDIT4");
      headerSeen = true;
      continue;
    }

    if (trimmed[0] == '[') {
      // The length check refuses [] and keeps path below from being empty.
      if (trimmed.back() != ']' || trimmed.size() < 3) {
        Malformed(fileName, lineNumber, "неверный заголовок раздела");
      }
      const std::string path = trimmed.substr(1, trimmed.size() - 2);
      if (path[0] == '-') Malformed(fileName, lineNumber, "удаление раздела не поддерживается");
      const std::string folded = NormalizeKeyPath(path);
      inSection = true;
      if (folded == kMachineHive) {
        // The hive itself is filed under the empty path. A key whose header appears twice goes on
        // with the values it already has.
        section = &contents.keys[""];
      } else if (folded.rfind(std::string(kMachineHive) + "\\", 0) == 0) {
        section = &contents.keys[folded.substr(std::string(kMachineHive).size() + 1)];
      } else {
        section = nullptr;  // another hive: not part of this registry
      }
      continue;
    }

    if (!inSection) Malformed(fileName, lineNumber, "значение вне раздела");

    std::size_t pos = 0;
    std::string name;
    // The default value has no name and is stored under the empty string.
    if (trimmed[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(trimmed, pos, name)) {
      Malformed(fileName, lineNumber, "неверное имя значения");
    }
    if (pos >= trimmed.size() || trimmed[pos] != '=') {
      Malformed(fileName, lineNumber, "нет знака = после имени значения");
    }
    ++pos;
    const std::string data = trimmed.substr(pos);
    if (!data.empty() && data[0] == '"') {
      std::string value;
      std::size_t valuePos = pos;
      if (!ReadQuoted(trimmed, valuePos, value) || valuePos != trimmed.size()) {
        Malformed(fileName, lineNumber, "неверная строка значения");
      }
      if (section) (*section)[FoldRegistryName(name)] = value;
    } else if (data.rfind("dword:", 0) == 0) {
      // One to eight digits after the six characters of the prefix.
      if (!IsHexDigits(data.substr(6)) || data.size() > 6 + 8) {
        Malformed(fileName, lineNumber, "неверное значение dword");
      }
      // Only strings are kept, so a value redefined as another type must drop the string stored
      // earlier under its name.
      if (section) section->erase(FoldRegistryName(name));
    } else if (data.rfind("hex", 0) == 0 && data.find(':') != std::string::npos) {
      continuing = data.back() == '\\';
      if (section) section->erase(FoldRegistryName(name));
    } else if (data == "-") {
      if (section) section->erase(FoldRegistryName(name));
    } else {
      Malformed(fileName, lineNumber, "неизвестный тип значения");
    }
  }
  // Reached by a text of nothing but comments; a blank text is accepted and gives no keys.
  if (!headerSeen && !Trim(text).empty()) Malformed(fileName, 1, "нет заголовка REGEDIT4");
  return contents;
}

}  // namespace updater::platform
