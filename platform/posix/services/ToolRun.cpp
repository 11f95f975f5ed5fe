/*
 * Spawns a program found through PATH, collects its output through a pipe if asked, then reaps it.
 * The order matters: the parent closes its write end, reads to end of file and only then waits. A
 * child with more output than the pipe holds would otherwise block in its write while the parent
 * blocked in waitpid.
 */
#include "platform/posix/services/ToolRun.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/services/ChildEnvironment.h"

namespace updater::platform {
namespace {

void ReadAll(int fd, std::string& output) {
  char buffer[256];
  for (;;) {
    const auto got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    output.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

int RunTool(const std::vector<std::string>& words, std::string* output) {
  std::vector<char*> argv;
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2] = {-1, -1};
  // Close-on-exec keeps the pipe's own descriptors out of the program; the copy that dup2 makes on
  // stdout lacks the flag and survives.
  if (output != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> environment = EnvironmentWithoutCredentials();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    // While this end stayed open, ReadAll would never see end of file.
    close(pipeEnds[1]);
    if (spawned == 0) ReadAll(pipeEnds[0], *output);
    close(pipeEnds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace updater::platform
