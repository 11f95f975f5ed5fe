#pragma once

// The package's manifest: a resource of its own (type "PACKAGE", name
// "MANIFEST") that the package builder writes, listing the SHA-256 and size
// of every other resource it puts in. Text, one resource a line:
//
//   VELMORA PACKAGE MANIFEST 1
//   <sha256 hex> <size> <type> <name>
//
// Lines end in CR LF; types and names hold no blanks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

inline constexpr char kManifestType[] = "PACKAGE";
inline constexpr char kManifestName[] = "MANIFEST";

struct ManifestEntry {
  std::string type;
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
};

struct ResourceContent {
  std::string type;
  std::string name;
  std::string_view bytes;
};

std::string WriteManifest(const std::vector<ResourceContent>& resources);

// nullopt when the text is not a manifest of this version.
std::optional<std::vector<ManifestEntry>> ReadManifest(std::string_view text);

// The entry for the resource, types and names compared ignoring Latin case.
const ManifestEntry* FindManifestEntry(const std::vector<ManifestEntry>& entries, const std::string& type,
                                       const std::string& name);

// True when the bytes have the entry's size and SHA-256.
bool MatchesManifest(const ManifestEntry& entry, std::string_view bytes);

}  // namespace updater
