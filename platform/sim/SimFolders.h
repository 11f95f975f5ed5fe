#pragma once

#include <string>

#include "platform/Folders.h"

namespace updater::platform::sim {

class SimFolders : public Folders {
 public:
  void SetExecutableFolder(const std::string& folder) { executable_ = folder; }
  // The text GetWindowsDirectory gives, as it gives it.
  void SetWindowsFolder(const std::string& folder) { windows_ = folder; }
  void SetWindowsFolderFails(bool fails) { windowsFails_ = fails; }
  void SetCurrentFolder(const std::string& folder) { current_ = folder; }
  void SetMachineLockFolder(const std::string& folder) { machineLocks_ = folder; }
  // The current folder without counting a call, for the other parts.
  const std::string& Current() const { return current_; }

  std::string ExecutableFolder() override;
  // As the Windows call: the length copied, or, when the buffer is too
  // small, the size needed (with the NUL) and nothing copied; 0 on failure.
  std::size_t GetWindowsDirectory(std::string& folder, std::size_t bufferSize) override;
  std::string CurrentFolder() override;
  std::string MachineLockFolder() override;

 private:
  std::string executable_;
  std::string windows_ = "C:\\WINDOWS";
  bool windowsFails_ = false;
  std::string current_;
  std::string machineLocks_;
};

}  // namespace updater::platform::sim
