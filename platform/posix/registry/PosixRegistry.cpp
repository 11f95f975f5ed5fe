#include "platform/posix/registry/PosixRegistry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "core/Errors.h"
#include "platform/posix/registry/RegistryFile.h"
#include "platform/posix/registry/RootOnlyPath.h"

namespace updater::platform {
namespace {

// The file's keys; nullopt with the reason when the file is refused. A
// missing file is an empty registry.
std::optional<RegistryFileContents> Read(const std::string& filePath, std::string& refusal) {
  // The file decides what runs as root (a service's command line and
  // account): a program running as root takes it only from root.
  if (geteuid() == 0) {
    const std::string why = WhyOthersCanChange(filePath);
    if (!why.empty()) {
      refusal = "Файл реестра \"" + filePath + "\" не принят: " + why;
      return std::nullopt;
    }
  }
  std::ifstream in(filePath, std::ios::binary);
  if (!in) {
    if (errno == ENOENT || errno == ENOTDIR) return RegistryFileContents{};
    refusal = "Не удалось прочитать файл реестра \"" + filePath + "\": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return ParseRegistryFile(text.str(), filePath);
  } catch (const GeneralError& error) {
    refusal = error.Message();
    return std::nullopt;
  }
}

bool HasKey(const RegistryFileContents& contents, const std::string& path) {
  if (path.empty()) return true;  // the hive itself
  const auto it = contents.keys.lower_bound(path);
  if (it == contents.keys.end()) return false;
  // The key itself, or a key below it, which implies it.
  return it->first == path || it->first.rfind(path + "\\", 0) == 0;
}

}  // namespace

std::string PosixRegistry::ConfiguredFilePath() {
  const char* configured = std::getenv("VELMORA_REGISTRY_FILE");
  return configured && *configured ? configured : kDefaultRegistryFile;
}

PosixRegistry::PosixRegistry(std::string filePath) : filePath_(std::move(filePath)) {}

RegistryFileContents PosixRegistry::Load() {
  std::string refusal;
  auto contents = Read(filePath_, refusal);
  if (contents) {
    lastRefusal_.clear();
    return std::move(*contents);
  }
  // Once per reason, not at every one of the many lookups of a detection.
  if (refusal != lastRefusal_) {
    std::cerr << refusal << std::endl;
    lastRefusal_ = refusal;
  }
  return {};
}

bool PosixRegistry::KeyExists(const std::string& key) { return HasKey(Load(), NormalizeKeyPath(key)); }

Handle PosixRegistry::OpenKeyReadOnly(const std::string& key) {
  const RegistryFileContents contents = Load();
  const std::string path = NormalizeKeyPath(key);
  if (!HasKey(contents, path)) return kNoHandle;
  const auto it = contents.keys.find(path);
  const Handle handle = nextHandle_++;
  openKeys_[handle] = it == contents.keys.end() ? Values{} : it->second;
  return handle;
}

bool PosixRegistry::ReadText(Handle key, const std::string& valueName, std::string& text) {
  const auto it = openKeys_.find(key);
  if (it == openKeys_.end()) return false;
  const auto value = it->second.find(FoldRegistryName(valueName));
  if (value == it->second.end()) return false;
  text = value->second;
  return true;
}

void PosixRegistry::CloseKey(Handle key) { openKeys_.erase(key); }

}  // namespace updater::platform
