/*
 * Runs powercut-fs as a child process for the length of a test and talks to it through its control
 * file. The constructor forks, then polls until the mount shows, or throws when the child ends
 * first. Each command and each status opens the control file anew, because the status text is
 * taken at the open. Unmounting comes before waiting, since the child serves until its mount is
 * gone; daemon_ then returns to -1, which keeps the destructor from unmounting again.
 */
#include "tests/powercut/MountedPowerCutFs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/powercut/CutFileSystem.h"

namespace powercut::testing {
namespace {

// A mounted file system has its own device number, so the folder differs from its parent only once
// the mount is there. A failed stat counts as not yet mounted.
bool IsMounted(const std::filesystem::path& mountPoint) {
  struct stat point {
  }, parent{};
  return stat(mountPoint.c_str(), &point) == 0 && stat(mountPoint.parent_path().c_str(), &parent) == 0 &&
         point.st_dev != parent.st_dev;
}

}  // namespace

std::optional<std::string> WhyNoMount() {
  const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return "/dev/fuse cannot be opened here";
  close(fd);
  // allow_other, which the Firebird server needs, is root's alone without
  // user_allow_other in /etc/fuse.conf.
  if (geteuid() != 0) return "mounting with allow_other needs root";
  return std::nullopt;
}

MountedPowerCutFs::MountedPowerCutFs(const std::filesystem::path& backing,
                                     const std::filesystem::path& mountPoint)
    : mountPoint_(mountPoint) {
  daemon_ = fork();
  if (daemon_ < 0) throw std::runtime_error("fork failed");
  if (daemon_ == 0) {
    execl(POWERCUT_FS_PROGRAM, POWERCUT_FS_PROGRAM, "-f", backing.c_str(), mountPoint.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl failed. _exit skips the exit handlers and the stdio buffers copied
    // from the test process; the parent's waitpid then sees the child's end.
    _exit(127);
  }
  // The daemon mounts and then serves; a daemon that ends first failed.
  for (;;) {
    if (IsMounted(mountPoint_)) return;
    int status = 0;
    if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      throw std::runtime_error("powercut-fs ended before it mounted " + mountPoint_.string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

MountedPowerCutFs::~MountedPowerCutFs() {
  if (daemon_ > 0) Unmount();
}

std::filesystem::path MountedPowerCutFs::Control() const { return mountPoint_ / kControlName; }

int MountedPowerCutFs::Command(const std::string& command) const {
  const int fd = open(Control().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const bool taken = write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size());
  const int error = taken ? 0 : errno;
  close(fd);
  return error;
}

std::string MountedPowerCutFs::Status() const {
  const int fd = open(Control().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

std::uint64_t MountedPowerCutFs::StatusNumber(const std::string& key) const {
  std::istringstream lines(Status());
  for (std::string name, value; lines >> name >> value;) {
    if (name == key) return std::stoull(value);
  }
  throw std::runtime_error("no " + key + " in the status of " + mountPoint_.string());
}

int MountedPowerCutFs::Unmount() {
  // The kernel may still be letting go of the last handles of the test;
  // one that never does is left to a lazy unmount.
  bool unmounted = false;
  for (int attempt = 0; attempt < 2000 && !unmounted; ++attempt) {
    // Only EBUSY earns another try; any other error ends the loop as a success does. At 5 ms a
    // try, 2000 tries wait for about 10 seconds.
    unmounted = umount2(mountPoint_.c_str(), 0) == 0 || errno != EBUSY;
    if (!unmounted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!unmounted) umount2(mountPoint_.c_str(), MNT_DETACH);
  int status = 0;
  waitpid(daemon_, &status, 0);
  daemon_ = -1;
  return status;
}

}  // namespace powercut::testing
