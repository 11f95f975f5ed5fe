/*
 * Writes small but acceptable package folders, reads files back whole, lists folders and runs
 * built programs under chosen limits. The contents written here satisfy the builder's checks, so a
 * test starts from a good package and damages one part of it. Programs run in a forked child that
 * sets up its folder, output, size limit and user in that order before the exec, while the parent
 * waits and turns the result into one number.
 */
#include "tests/package/PackageTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/package/PackageFolder.h"
#include "tools/package/SamplePictures.h"

namespace package::testsupport {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string, so an empty result does not
// prove that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void WriteSmallPackage(const std::string& folder) {
  WriteFile(folder + "/" + kScriptFile, "SET NAMES WIN1251;\r\nupdate Attrs set Versio = 8;\r\n");
  // The length keeps the zero byte after "MZ": 2 + 1 + 14 = 17.
  WriteFile(folder + "/" + kClientProgramFile, std::string("MZ\0client program", 17));
  WriteFile(folder + "/" + kClientHelpFile, "ITSF help");
  WriteFile(folder + "/" + kLogotypeFile, DrawWaveBanner());
  WriteFile(folder + "/" + kSuccessFile, DrawGreenHand());
  WriteFile(folder + "/" + kErrorsFile, DrawStopSign());
}

std::string SelfExtractorPath() { return VELMORA_SELFEXTRACT; }
std::string BuilderPath() { return VELMORA_PACKAGE; }

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder, const RunOptions& options, const std::string& outputFile) {
  // execv wants a null-terminated array of pointers. They point into the caller's strings, which
  // outlive the call, and the array is built before the fork.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // A relative output file or program path is resolved from this folder, since both are used
    // after the change. Exit code 126 stands for a failed set-up and 127 for a failed exec; _exit
    // keeps the child from running the test program's own exit handlers.
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (!outputFile.empty()) {
      const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (output < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) _exit(126);
    }
    if (options.fileSizeLimit != 0) {
      // A write past the limit fails with EFBIG, as on a full disk, once
      // the signal it would raise is ignored.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // The group goes first, because after setuid the child may no longer change it. The output
    // file is already open by now, so the ordinary user needs no right to create it.
    if (options.unprivileged && geteuid() == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal has no exit code and gives -1.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace package::testsupport
