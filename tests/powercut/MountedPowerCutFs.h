#pragma once

// powercut-fs mounted for a test: started in the foreground as a child, so
// that the test can wait for its end and see how it ended.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace powercut::testing {

// Why this machine cannot mount powercut-fs (no /dev/fuse, not root), or
// nothing when it can.
std::optional<std::string> WhyNoMount();

class MountedPowerCutFs {
 public:
  MountedPowerCutFs(const std::filesystem::path& backing, const std::filesystem::path& mountPoint);
  // Unmounts if the test did not.
  ~MountedPowerCutFs();
  MountedPowerCutFs(const MountedPowerCutFs&) = delete;
  MountedPowerCutFs& operator=(const MountedPowerCutFs&) = delete;

  const std::filesystem::path& Path() const { return mountPoint_; }
  std::filesystem::path Control() const;
  // Writes one command to the control file; the write's errno, 0 when taken.
  int Command(const std::string& command) const;
  std::string Status() const;
  // A number of the status, such as "flushes".
  std::uint64_t StatusNumber(const std::string& key) const;
  // Unmounts and waits for the daemon: its exit status, as waitpid gives it.
  int Unmount();

 private:
  std::filesystem::path mountPoint_;
  pid_t daemon_ = -1;
};

}  // namespace powercut::testing
