#pragma once

#include <optional>
#include <string>

namespace updater::platform {

// Where reading an own resource stopped, as the Windows calls tell it:
// FindResource, LoadResource, LockResource.
enum class ResourceFailure { kNone, kNotFound, kNotLoaded, kNotLocked };

struct LoadedResource {
  ResourceFailure failure = ResourceFailure::kNotFound;
  std::string bytes;  // the whole resource when failure is kNone
};

// The program's own named resources (type and name as the package names
// them, e.g. "TEXT"/"SCRIPT"), byte for byte. Types and names compare
// ignoring the case of Latin letters.
class Resources {
 public:
  virtual ~Resources() = default;

  virtual LoadedResource Load(const std::string& type, const std::string& name) = 0;

  // The bytes, or nullopt whatever the failure.
  std::optional<std::string> Find(const std::string& type, const std::string& name) {
    LoadedResource loaded = Load(type, name);
    if (loaded.failure != ResourceFailure::kNone) return std::nullopt;
    return std::move(loaded.bytes);
  }
};

}  // namespace updater::platform
