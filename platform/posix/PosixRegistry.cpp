#include "platform/posix/PosixRegistry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/Errors.h"
#include "platform/posix/RegistryFile.h"

namespace updater::platform {
namespace {

// A missing file is an empty registry; one that exists but cannot be read
// is an error, so that a broken installation is not taken for a clean one.
RegistryFileContents Load(const std::string& filePath) {
  std::ifstream in(filePath, std::ios::binary);
  if (!in) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw GeneralError("Не удалось прочитать файл реестра \"" + filePath +
                       "\": " + std::strerror(errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseRegistryFile(text.str(), filePath);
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

bool PosixRegistry::KeyExists(const std::string& key) {
  return HasKey(Load(filePath_), NormalizeKeyPath(key));
}

Handle PosixRegistry::OpenKeyReadOnly(const std::string& key) {
  const RegistryFileContents contents = Load(filePath_);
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
