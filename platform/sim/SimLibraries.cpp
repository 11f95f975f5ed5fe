/*
 * Stands in for the system's loader with tables in memory. Load turns a registered name into a
 * handle, and Symbol follows the handle to the name and the name to its table, so symbols
 * registered again after Load are the ones found.
 */
#include "platform/sim/SimLibraries.h"

#include "platform/sim/SimPath.h"

namespace updater::platform::sim {

void SimLibraries::Register(const std::string& fileName, std::map<std::string, void*> symbols) {
  libraries_[UpperLatin(fileName)] = std::move(symbols);
}

void SimLibraries::Rename(const std::string& fileName, const std::string& newFileName) {
  // The table is taken out before the erase, so a rename that changes only letter case still ends
  // with it registered.
  auto symbols = std::move(libraries_[UpperLatin(fileName)]);
  libraries_.erase(UpperLatin(fileName));
  libraries_[UpperLatin(newFileName)] = std::move(symbols);
}

Handle SimLibraries::Load(const std::string& fileName) {
  const auto found = libraries_.find(UpperLatin(fileName));
  if (found == libraries_.end()) {
    lastError_ = fileName + ": cannot open shared object file: No such file or directory";
    return kNoHandle;
  }
  const Handle library = handles_.Next();
  loaded_[library] = found->first;
  return library;
}

void* SimLibraries::Symbol(Handle library, const std::string& name) {
  const auto loaded = loaded_.find(library);
  // An unknown or unloaded handle leaves the last error text as it was.
  if (loaded == loaded_.end()) return nullptr;
  const auto& symbols = libraries_.at(loaded->second);
  const auto symbol = symbols.find(name);
  if (symbol == symbols.end()) {
    lastError_ = "undefined symbol: " + name;
    return nullptr;
  }
  return symbol->second;
}

void SimLibraries::Unload(Handle library) { loaded_.erase(library); }

std::string SimLibraries::LastError() { return lastError_; }

}  // namespace updater::platform::sim
