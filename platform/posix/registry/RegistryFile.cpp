/*
 * Turns the text of a REGEDIT4 file into maps of keys and text values, and holds the folding by
 * which names compare. ParseRegistryFile walks the text line by line, keeping three things between
 * lines: whether the header was seen, the section that values go to, and a hex value still being
 * gathered. Keys and value names pass through FoldRegistryName before they are stored, so a lookup
 * must fold its names in the same way. A malformed line ends the parse through Malformed, which
 * throws, so no partial contents are returned.
 */
#include "platform/posix/registry/RegistryFile.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "core/Errors.h"

namespace updater::platform {
namespace {

// Lower case, because it is compared with paths that NormalizeKeyPath has already folded.
constexpr const char* kMachineHive = "hkey_local_machine";

// Never returns: the parser relies on this and goes on after each check as if it had passed. Lines
// count from 1.
[[noreturn]] void Malformed(const std::string& fileName, int line, const std::string& what) {
  throw GeneralError("Файл реестра \"" + fileName + "\" повреждён, строка " + std::to_string(line) + ": " +
                     what);
}

// Reads a double-quoted string starting at text[pos] (which is the quote),
// undoing the \\ and \" escapes. Leaves pos after the closing quote.
bool ReadQuoted(const std::string& text, std::size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (pos >= text.size()) return false;
      const char next = text[pos++];
      // Only a backslash or a quote may follow a backslash, so a single backslash in a path, as in
      // "C:\dir", is refused rather than kept.
      if (next != '\\' && next != '"') return false;
      out += next;
    } else {
      out += c;
    }
  }
  return false;
}

// Strips the \r too, so files with CRLF line ends parse like those with LF. A \n is not stripped.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool IsHexDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    // The cast matters: isxdigit is undefined for negative values, which bytes of UTF-8 text have
    // where char is signed.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "2f,00,6f,00": the bytes; false for anything else.
bool DecodeHexBytes(const std::string& text, std::string& bytes) {
  bytes.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at == text.size()) break;
    // Each byte needs exactly two digits, so "2f,0" is refused. Empty text never gets here and
    // gives zero bytes.
    if (at + 2 > text.size() || !IsHexDigits(text.substr(at, 2))) return false;
    bytes += static_cast<char>(std::stoi(text.substr(at, 2), nullptr, 16));
    at += 2;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // A comma must part two bytes, but one after the last byte is accepted. That lets a list be
    // cut after a comma at a line's end.
    if (at < text.size() && text[at++] != ',') return false;
  }
  return true;
}

// Expects a full code point with surrogate pairs already joined. For example 0x41F takes the
// two-byte branch: 0xC0 | 0x10 gives D0 and 0x80 | 0x1F gives 9F.
void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16LE bytes up to the first NUL as UTF-8; false for an odd byte count
// or a broken surrogate pair.
bool DecodeUtf16Le(const std::string& bytes, std::string& text) {
  if (bytes.size() % 2 != 0) return false;
  text.clear();
  // Joins two bytes with the low one first: 1F,04 gives 0x041F. The unsigned char casts keep bytes
  // from 0x80 up from being sign-extended into the high bits.
  const auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
  };
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t code = unit(i);
    if (code == 0) break;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 1 >= units || unit(i + 1) < 0xDC00 || unit(i + 1) > 0xDFFF) return false;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second unit is used up here,
      // hence the extra step of i.
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return false;
    }
    AppendUtf8(code, text);
  }
  return true;
}

// A hex value, which may go on over several lines ending in a backslash.
struct PendingHex {
  std::string name;
  std::string type;    // between "hex" and ':': "" binary, "(2)" expandable text, ...
  std::string digits;  // the byte list gathered so far
  int line = 0;        // where the value begins
};

}  // namespace

// Works on bytes and keeps the length: a changed letter takes as many bytes as before. Characters
// outside the two alphabets are copied as they are, so they still compare by case.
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
      // The lower-case letters straddle two lead bytes, so the capitals are split in two: D0 9F
      // becomes D0 BF, while D0 A0 becomes D1 80.
      if (d >= 0x90 && d <= 0x9F) {
        out += static_cast<char>(0xD0);
        out += static_cast<char>(d + 0x20);  // а..п
        ++i;
        continue;
      }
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
    // Drops a backslash at the start or after another one, so at most one is left at the end for
    // the check below. "\Software\\App\" becomes "software\app".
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
  std::optional<PendingHex> hex;  // a hex value that goes on in the next line

  // A completed hex value: hex(2) is text, other kinds are no text values.
  const auto finishHex = [&](PendingHex& value) {
    std::string bytes;
    // Checked before the section test, so bad digits are an error even under a hive whose values
    // are dropped.
    if (!DecodeHexBytes(value.digits, bytes)) Malformed(fileName, value.line, "неверное значение hex");
    if (!section) return;
    std::string text;
    if (value.type != "(2)") {
      // Removes an earlier text value of the same name: the last line for a name wins, even when
      // its type is not kept.
      section->erase(FoldRegistryName(value.name));
    } else if (DecodeUtf16Le(bytes, text)) {
      (*section)[FoldRegistryName(value.name)] = text;
    } else {
      Malformed(fileName, value.line, "значение hex(2) не в UTF-16LE");
    }
  };
  // Gathers a line of hex digits; true when the value goes on.
  const auto gatherHex = [](PendingHex& value, const std::string& part) {
    const bool goesOn = !part.empty() && part.back() == '\\';
    value.digits += goesOn ? part.substr(0, part.size() - 1) : part;
    return goesOn;
  };

  std::size_t start = 0;
  int lineNumber = 0;
  // The bound is inclusive so that the last line is read with or without a line break after it.
  // When no \n is left, start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::string trimmed = Trim(line);

    // Comes before the test for blank lines and comments: within a hex value a blank line ends the
    // value, and a comment would be read as digits and refused.
    if (hex) {
      if (!gatherHex(*hex, trimmed)) {
        finishHex(*hex);
        hex.reset();
      }
      continue;
    }
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (!headerSeen) {
      if (trimmed != "REGEDIT4") Malformed(fileName, lineNumber, "нет заголовка REGEDIT4");
      headerSeen = true;
      continue;
    }

    if (trimmed[0] == '[') {
      // The length check refuses "[]", so path below has at least one character and path[0] can be
      // read.
      if (trimmed.back() != ']' || trimmed.size() < 3) {
        Malformed(fileName, lineNumber, "неверный заголовок раздела");
      }
      const std::string path = trimmed.substr(1, trimmed.size() - 2);
      if (path[0] == '-') Malformed(fileName, lineNumber, "удаление раздела не поддерживается");
      const std::string folded = NormalizeKeyPath(path);
      inSection = true;
      if (folded == kMachineHive) {
        // operator[] creates the key even if no value follows, so an empty section still exists. A
        // section named twice goes on filling the same map, and later insertions into a std::map
        // leave this pointer valid.
        section = &contents.keys[""];
      } else if (folded.rfind(std::string(kMachineHive) + "\\", 0) == 0) {
        // The prefix test includes the backslash, so a hive whose name merely begins the same does
        // not match. The cut removes hive and backslash, leaving "software\app".
        section = &contents.keys[folded.substr(std::string(kMachineHive).size() + 1)];
      } else {
        section = nullptr;  // another hive: not part of this registry
      }
      continue;
    }

    if (!inSection) Malformed(fileName, lineNumber, "значение вне раздела");

    std::size_t pos = 0;
    std::string name;
    // The default value keeps the empty name.
    if (trimmed[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(trimmed, pos, name)) {
      Malformed(fileName, lineNumber, "неверное имя значения");
    }
    // No blanks are allowed around the sign: "a" = "b" is refused.
    if (pos >= trimmed.size() || trimmed[pos] != '=') {
      Malformed(fileName, lineNumber, "нет знака = после имени значения");
    }
    ++pos;
    const std::string data = trimmed.substr(pos);
    if (!data.empty() && data[0] == '"') {
      std::string value;
      std::size_t valuePos = pos;
      // The closing quote must be the last character of the line, so a comment after the value is
      // an error.
      if (!ReadQuoted(trimmed, valuePos, value) || valuePos != trimmed.size()) {
        Malformed(fileName, lineNumber, "неверная строка значения");
      }
      if (section) (*section)[FoldRegistryName(name)] = value;
    } else if (data.rfind("dword:", 0) == 0) {
      // One to eight digits; IsHexDigits refuses none at all. The number itself is not stored, as
      // only text values are kept.
      if (!IsHexDigits(data.substr(6)) || data.size() > 6 + 8) {
        Malformed(fileName, lineNumber, "неверное значение dword");
      }
      if (section) section->erase(FoldRegistryName(name));
    } else if (data.rfind("hex", 0) == 0 && data.find(':') != std::string::npos) {
      const auto colon = data.find(':');
      // For "hex(2):2f,00" the colon is at 6, so the type is "(2)"; for plain "hex:" it is empty.
      PendingHex value{name, data.substr(3, colon - 3), {}, lineNumber};
      if (gatherHex(value, data.substr(colon + 1))) {
        hex = std::move(value);
      } else {
        finishHex(value);
      }
    } else if (data == "-") {
      if (section) section->erase(FoldRegistryName(name));
    } else {
      Malformed(fileName, lineNumber, "неизвестный тип значения");
    }
  }
  if (hex) finishHex(*hex);  // the last line ended in a backslash
  // Catches a text that held nothing but comments, where the loop never reached the header check.
  // An empty text passes and gives no keys.
  if (!headerSeen && !Trim(text).empty()) Malformed(fileName, 1, "нет заголовка REGEDIT4");
  return contents;
}

}  // namespace updater::platform
