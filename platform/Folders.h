#pragma once

#include <string>

namespace updater::platform {

class Folders {
 public:
  virtual ~Folders() = default;

  // The folder of the running executable, without trailing separator;
  // empty when it cannot be found.
  virtual std::string ExecutableFolder() = 0;
  // The Windows folder as GetWindowsDirectory gives it into a buffer of
  // bufferSize characters; the returned length is 0 on failure. On Linux
  // the folder of the system's programs, /usr/bin.
  virtual std::size_t GetWindowsDirectory(std::string& folder, std::size_t bufferSize) = 0;
  virtual std::string CurrentFolder() = 0;
  // Where the locks that hold for the whole machine lie, whichever copy of
  // the updater takes them (on Linux /run/velmora-locks, on Windows
  // "Velmora Locks" in the common application data); without trailing
  // separator. It may not exist yet.
  virtual std::string MachineLockFolder() = 0;
};

}  // namespace updater::platform
