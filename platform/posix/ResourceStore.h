#pragma once

// The program's own resources on Linux: named blobs appended to the
// executable file, found again through a trailer at the very end.
//
// Layout, version 1 (integers little-endian; offsets from the file start):
//
//   store start ->  the bytes of every resource, one after the other
//   index       ->  per resource: u32 type length, type bytes,
//                                 u32 name length, name bytes,
//                                 u64 offset of its bytes, u64 size
//   trailer     ->  8 bytes magic "VLMRRSRC", u32 version (1),
//                   u32 resource count, u64 store start, u64 index offset
//                   (32 bytes, the last bytes of the file)
//
// Everything before the store start (the program itself) is left alone.
// A Windows program signed after its store was written carries its
// Authenticode signature behind the trailer (the certificate table, aligned
// to 8 bytes): the store is read as ending where that alignment starts, and
// writing a new store removes the signature it would break.
// Types and names compare ignoring the case of Latin letters, as Windows
// resource names do. A damaged store (wrong magic or version, an offset or
// a length outside the file or its part) reads as holding nothing.

#include <optional>
#include <string>
#include <vector>

#include "platform/ExecutableResources.h"
#include "platform/Resources.h"

namespace updater::platform {

// Appends a store holding the resources to the file; a store already at its
// end is replaced. False when the file cannot be read or written.
bool WriteResourceStore(const std::string& file, const std::vector<StoredResource>& resources);

// The named resource in the file's store: not found when the file has no
// (intact) store or the store has no such resource; not loaded when its
// bytes cannot be read.
LoadedResource LoadStoredResource(const std::string& file, const std::string& type,
                                  const std::string& name);

// The bytes of LoadStoredResource, or nullopt whatever the failure.
std::optional<std::string> FindStoredResource(const std::string& file, const std::string& type,
                                              const std::string& name);

}  // namespace updater::platform
