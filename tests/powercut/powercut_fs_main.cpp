// powercut-fs: mounts a file system over a backing folder that keeps every
// change in memory until it is flushed, and can cut the power.
//
//   powercut-fs [-f] [-d] BACKING MOUNTPOINT
//
// -f stays in the foreground (it daemonizes once mounted otherwise), -d
// prints libfuse's trace. Commands go to MOUNTPOINT/.powercut-control, one
// per write; reading it gives the status (tests/powercut/README.md).
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/powercut/CutFileSystem.h"
#include "tests/powercut/FsError.h"
#include "tests/powercut/FuseBinding.h"

namespace {

int Usage() {
  std::fputs("usage: powercut-fs [-f] [-d] BACKING MOUNTPOINT\n", stderr);
  return 64;
}

// Every backing folder and every backing file in use is held open.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> fuseFlags;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-f" || argument == "-d") {
      fuseFlags.push_back(argument);
    } else if (!argument.empty() && argument[0] == '-') {
      return Usage();
    } else {
      folders.push_back(argument);
    }
  }
  if (folders.size() != 2) return Usage();
  char* backing = realpath(folders[0].c_str(), nullptr);
  if (backing == nullptr) {
    std::fprintf(stderr, "powercut-fs: %s: %s\n", folders[0].c_str(), std::strerror(errno));
    return 1;
  }
  const std::string backingFolder = backing;
  std::free(backing);
  RaiseDescriptorLimit();
  try {
    powercut::CutFileSystem fs(backingFolder);
    powercut::MountSession session{fs, {}};
    // allow_other: the Firebird server opens databases here as its own
    // user; default_permissions: the kernel checks the modes and owners
    // this file system reports.
    std::vector<std::string> arguments = {
        argv[0], "-o",
        "allow_other,default_permissions,fsname=powercut-fs:" + backingFolder + ",subtype=powercut",
        // libfuse 3.14 takes its own default for idle threads as invalid
        // and says so at every mount.
        "-o", "max_idle_threads=10"};
    arguments.insert(arguments.end(), fuseFlags.begin(), fuseFlags.end());
    arguments.push_back(folders[1]);
    std::vector<char*> pointers;
    for (auto& argument : arguments) pointers.push_back(argument.data());
    return fuse_main(static_cast<int>(pointers.size()), pointers.data(),
                     &powercut::CutFileSystemOperations(), &session);
  } catch (const powercut::FsError& error) {
    std::fprintf(stderr, "powercut-fs: cannot serve %s: %s\n", backingFolder.c_str(),
                 std::strerror(error.code));
    return 1;
  }
}
