// Speed of the file-tree walks an update makes (the backup copy of an
// installation folder, the delete of a folder before its restore) against
// cp -a and rm -rf on the same disk in the same run.
//
// The walks go through the platform layer the way the update engine does:
// list a folder, recurse into subfolders (never through links); to delete,
// clear read-only and delete each file; to copy, create the target folder
// and copy each file with CopyFileForced. Each walk takes one holders
// snapshot, as a tree operation does.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Path.h"
#include "platform/Env.h"
#include "sys/uQpxRout.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using updater::JoinPath;
using updater::platform::Env;

namespace {

constexpr int kFolders = 20;
constexpr int kSubfolders = 10;
constexpr int kFilesPerSubfolder = 100;  // 20 x 10 x 100 = 20,000 files
// Files deleted one by one without a snapshot, each with its own look at
// every process: enough to show the cost per file.
constexpr int kFilesWithoutSnapshot = 200;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void BuildTree(const fs::path& root, int files) {
  int made = 0;
  for (int a = 0; a < kFolders && made < files; ++a) {
    for (int b = 0; b < kSubfolders && made < files; ++b) {
      const fs::path folder = root / ("Модуль " + std::to_string(a)) / ("part" + std::to_string(b));
      fs::create_directories(folder);
      for (int c = 0; c < kFilesPerSubfolder && made < files; ++c, ++made) {
        // Small files of varied sizes, as an installation's program folder has.
        std::ofstream(folder / ("file" + std::to_string(c) + ".dat"), std::ios::binary)
            << std::string(static_cast<std::size_t>(64 + (made * 37) % 4096), 'x');
      }
    }
  }
}

bool CopyTree(Env& env, const std::string& from, const std::string& to) {
  const auto snapshot = env.files.SnapshotHolders();
  if (!env.files.CreateFolderTree(to)) return false;
  const auto entries = env.files.ListFolder(from);
  if (!entries) return false;
  for (const auto& entry : *entries) {
    const std::string source = JoinPath(from, entry.name);
    const std::string target = JoinPath(to, entry.name);
    const bool copied = entry.isFolder ? CopyTree(env, source, target)
                                       : updater::CopyFileForced(env, source, target);
    if (!copied) {
      std::fprintf(stderr, "cannot copy %s\n", source.c_str());
      return false;
    }
  }
  return true;
}

bool DeleteTree(Env& env, const std::string& folder) {
  const auto snapshot = env.files.SnapshotHolders();
  const auto entries = env.files.ListFolder(folder);
  if (!entries) return true;
  for (const auto& entry : *entries) {
    const std::string path = JoinPath(folder, entry.name);
    if (entry.isFolder) {
      if (!DeleteTree(env, path)) return false;
      continue;
    }
    env.files.SetAttributes(path, entry.attributes & ~updater::platform::kAttributeReadOnly);
    if (!env.files.DeleteFile(path)) {
      std::fprintf(stderr, "cannot delete %s\n", path.c_str());
      return false;
    }
  }
  env.files.RemoveFolder(folder);
  return true;
}

bool RunTool(Env& env, const std::string& commandLine) {
  updater::platform::ProgramStart start;
  start.commandLine = commandLine;
  const auto program = env.processes.StartProgram(start);
  return program != updater::platform::kNoHandle && env.processes.WaitAndClose(program) == 0;
}

struct Best {
  double seconds = 1e9;
  void Take(double value) { seconds = std::min(seconds, value); }
};

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  Env& env = updater::platform::DefaultEnv();
  const fs::path work = base / ("velmora-tree-bench-" + std::to_string(::getpid()));
  const std::string source = (work / "source").string();
  const std::string theirs = (work / "cp").string();
  const std::string ours = (work / "ours").string();
  const int files = kFolders * kSubfolders * kFilesPerSubfolder;
  BuildTree(source, files);
  std::printf("tree: %d files in %d folders under %s\n", files, kFolders * (kSubfolders + 1),
              work.c_str());

  Best cpCopy, ourCopy, rmDelete, ourDelete;
  for (int round = 1; round <= rounds; ++round) {
    auto start = Clock::now();
    if (!RunTool(env, "\"/bin/cp\" -a \"" + source + "\" \"" + theirs + "\"")) return 1;
    const double cp = Seconds(start);
    start = Clock::now();
    if (!CopyTree(env, source, ours)) return 1;
    const double copy = Seconds(start);
    start = Clock::now();
    if (!RunTool(env, "\"/bin/rm\" -rf \"" + theirs + "\"")) return 1;
    const double rm = Seconds(start);
    start = Clock::now();
    if (!DeleteTree(env, ours) || fs::exists(ours)) return 1;
    const double del = Seconds(start);
    std::printf("round %d: cp -a %.3f s, our copy %.3f s; rm -rf %.3f s, our delete %.3f s\n",
                round, cp, copy, rm, del);
    cpCopy.Take(cp);
    ourCopy.Take(copy);
    rmDelete.Take(rm);
    ourDelete.Take(del);
  }
  std::printf("best of %d: copy %.3f s against cp -a %.3f s, ratio %.2f\n", rounds,
              ourCopy.seconds, cpCopy.seconds, ourCopy.seconds / cpCopy.seconds);
  std::printf("best of %d: delete %.3f s against rm -rf %.3f s, ratio %.2f\n", rounds,
              ourDelete.seconds, rmDelete.seconds, ourDelete.seconds / rmDelete.seconds);

  // The cost the snapshot saves: a delete that looks at every process for
  // each file.
  const fs::path few = work / "few";
  BuildTree(few, kFilesWithoutSnapshot);
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(few)) {
    if (entry.is_regular_file()) paths.push_back(entry.path().string());
  }
  int deleted = 0;
  const auto start = Clock::now();
  for (const auto& path : paths) {
    if (env.files.DeleteFile(path)) ++deleted;
  }
  const double perFile = Seconds(start) / std::max(deleted, 1);
  std::printf("without a snapshot: %.2f ms per file deleted (%d files), %.1f s for %d files\n",
              perFile * 1e3, deleted, perFile * files, files);
  fs::remove_all(work);
  return 0;
}
