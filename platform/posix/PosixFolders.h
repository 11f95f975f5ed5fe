#pragma once

#include "platform/Folders.h"

namespace updater::platform {

class PosixFolders : public Folders {
 public:
  std::string ExecutableFolder() override;
  // Linux has no Windows folder; the programs the updater looks for there
  // (the help viewer) live in /usr/bin.
  std::size_t GetWindowsDirectory(std::string& folder, std::size_t bufferSize) override;
  std::string CurrentFolder() override;
  std::string MachineLockFolder() override;
};

}  // namespace updater::platform
