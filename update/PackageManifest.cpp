/*
 * Writes and reads the text list of a package's resources, and compares bytes with an entry of it.
 * After the header, each line holds digest, size, type and name parted by single blanks, so a type
 * or name must contain no blank. The reader refuses the whole text at the first malformed line.
 */
#include "update/PackageManifest.h"

#include <charconv>

#include "core/Text.h"
#include "update/Sha256.h"

namespace updater {
namespace {

constexpr std::string_view kHeader = "VELMORA PACKAGE MANIFEST 1";

// Uppercase digits are refused, as MatchesManifest compares digests as plain text.
bool IsHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Splits a line at single blanks; empty fields make it malformed.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto blank = line.find(' ');
    // For the last field blank is npos, and substr then takes the rest of the line. Two blanks in
    // a row leave an empty field: "a  b" gives "a", "" and "b".
    fields.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  return fields;
}

}  // namespace

std::string WriteManifest(const std::vector<ResourceContent>& resources) {
  std::string text(kHeader);
  text += "\r\n";
  for (const auto& resource : resources) {
    text += Sha256Hex(resource.bytes) + " " + std::to_string(resource.bytes.size()) + " " + resource.type +
            " " + resource.name + "\r\n";
  }
  return text;
}

std::optional<std::vector<ManifestEntry>> ReadManifest(std::string_view text) {
  std::vector<ManifestEntry> entries;
  bool headerSeen = false;
  while (!text.empty()) {
    const auto end = text.find("\r\n");
    // The last line needs its CR LF too, so a text cut off inside a line is refused.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 2);
    if (!headerSeen) {
      if (line != kHeader) return std::nullopt;
      headerSeen = true;
      continue;
    }
    const auto fields = Fields(line);
    if (fields.size() != 4 || !IsHexDigest(fields[0]) || fields[2].empty() || fields[3].empty()) {
      return std::nullopt;
    }
    ManifestEntry entry;
    const auto [last, error] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(),
                                               entry.size);
    // Parsing stops at the first non-digit, so "12x" leaves last short of the field's end; an
    // empty or too large number sets error.
    if (error != std::errc() || last != fields[1].data() + fields[1].size()) return std::nullopt;
    entry.sha256 = fields[0];
    entry.type = fields[2];
    entry.name = fields[3];
    entries.push_back(std::move(entry));
  }
  // Empty text is refused here, while a header alone gives an empty list.
  if (!headerSeen) return std::nullopt;
  return entries;
}

const ManifestEntry* FindManifestEntry(const std::vector<ManifestEntry>& entries, const std::string& type,
                                       const std::string& name) {
  for (const auto& entry : entries) {
    // The first match wins, and the pointer returned is valid only as long as the caller's vector
    // is unchanged.
    if (UpperLatin(entry.type) == UpperLatin(type) && UpperLatin(entry.name) == UpperLatin(name)) {
      return &entry;
    }
  }
  return nullptr;
}

bool MatchesManifest(const ManifestEntry& entry, std::string_view bytes) {
  // The size is compared first, so bytes of the wrong length are never hashed.
  return bytes.size() == entry.size && Sha256Hex(bytes) == entry.sha256;
}

}  // namespace updater
