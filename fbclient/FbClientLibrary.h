#pragma once

#include <string>

#include "fbclient/FbApi.h"
#include "platform/DynamicLibraries.h"
#include "platform/Handle.h"

namespace updater::fbclient {

// The Firebird client library, loaded by the file name the caller gives and
// unloaded when this object goes. Every entry point of FbApi is resolved at
// load time, so a library that lacks one fails here and not in mid-operation.
class FbClientLibrary {
 public:
  // Raises GeneralError naming the file (and the missing entry point).
  FbClientLibrary(platform::DynamicLibraries& libraries, const std::string& fileName);
  ~FbClientLibrary();
  FbClientLibrary(const FbClientLibrary&) = delete;
  FbClientLibrary& operator=(const FbClientLibrary&) = delete;

  const FbApi& Api() const { return api_; }
  const std::string& FileName() const { return fileName_; }

 private:
  platform::DynamicLibraries& libraries_;
  std::string fileName_;
  platform::Handle handle_ = platform::kNoHandle;
  FbApi api_;
};

}  // namespace updater::fbclient
