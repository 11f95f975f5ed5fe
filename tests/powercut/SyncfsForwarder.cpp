// Preloaded into a program (LD_PRELOAD) that runs on a powercut-fs mount:
// its syncfs of the mount becomes the mount's "sync" command. The kernel
// hands syncfs on to no file system served through /dev/fuse (only
// virtiofs gets it), so without this a flush of the whole file system would
// be lost at a cut although on a disk it is the strongest flush there is.
//
// POWERCUT_CONTROL names the mount's control file; other file systems'
// syncfs calls pass unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool OnControlledMount(int fd, const char* control) {
  struct stat file {
  }, controlFile{};
  return fstat(fd, &file) == 0 && stat(control, &controlFile) == 0 && file.st_dev == controlFile.st_dev;
}

int SendSync(const char* control) {
  const int fd = open(control, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  static constexpr char kCommand[] = "sync";
  const bool sent = write(fd, kCommand, sizeof kCommand - 1) == sizeof kCommand - 1;
  const int error = errno;
  close(fd);
  errno = error;
  return sent ? 0 : -1;
}

}  // namespace

extern "C" int syncfs(int fd) {
  using Syncfs = int (*)(int);
  static const auto next = reinterpret_cast<Syncfs>(dlsym(RTLD_NEXT, "syncfs"));
  const char* control = getenv("POWERCUT_CONTROL");
  if (control != nullptr && OnControlledMount(fd, control) && SendSync(control) != 0) return -1;
  return next(fd);
}
