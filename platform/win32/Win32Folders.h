/*
 * Asks Windows for folder paths; a failed query gives an empty string or zero.
 */
#pragma once

#include "platform/Folders.h"

namespace updater::platform::win32 {

class Win32Folders : public Folders {
 public:
  std::string ExecutableFolder() override;
  // Leaves folder unchanged when bufferSize cannot hold the path and its NUL.
  std::size_t GetWindowsDirectory(std::string& folder, std::size_t bufferSize) override;
  std::string CurrentFolder() override;
  std::string MachineLockFolder() override;
};

}  // namespace updater::platform::win32
