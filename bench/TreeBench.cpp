// Speed of the file-tree walks an update makes (the backup copy of an
// installation, the delete of a folder before its restore) against cp -a
// and rm -rf on the same disk in the same run: the engine's own
// CopyFolderTree and DeleteFolderTree on a program tree of 20,000 files
// beside a database file of 1 GB, and the restore of a rollback (delete
// the live tree, copy the backup back) against rm -rf and cp -a. Also the
// peak memory of the process, which shows that no copy holds a whole file.
// Each restore round prints both sides' steps and the load average it met,
// and the rounds end with the best and the median ratio. The backup with
// its check, which reads the copy back from the disk, against cp -a, sync
// and sha256sum of both trees read from the disk; and the two ways the
// platform writes a tree through, one syncfs of the whole file system
// against each file and folder on its own.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/Path.h"
#include "platform/Env.h"
#include "core/Errors.h"
#include "platform/posix/TreeFlush.h"
#include "update/BackupCheck.h"
#include "update/FolderTrees.h"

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

bool RunTool(Env& env, const std::string& program, const std::string& parameters) {
  updater::platform::ProgramStart start;
  start.program = program;
  start.parameters = parameters;
  const auto started = env.processes.StartProgram(start);
  return started != updater::platform::kNoHandle && env.processes.WaitAndClose(started) == 0;
}

// The database file: written in chunks, never held whole.
void WriteDatabase(const fs::path& file, std::uint64_t megabytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  std::string chunk(1 << 20, '\0');
  for (std::uint64_t mb = 0; mb < megabytes; ++mb) {
    for (std::size_t i = 0; i < chunk.size(); i += 4096) chunk[i] = static_cast<char>(mb + i);
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
}

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool CopyTree(Env& env, const std::string& from, const std::string& to) {
  try {
    updater::CopyFolderTree(env, from, to);
    return true;
  } catch (const updater::GeneralError& error) {
    std::fprintf(stderr, "%s\n", error.Message().c_str());
    return false;
  }
}

bool DeleteTree(Env& env, const std::string& folder) {
  try {
    updater::DeleteFolderTree(env, folder);
    return true;
  } catch (const updater::GeneralError& error) {
    std::fprintf(stderr, "%s\n", error.Message().c_str());
    return false;
  }
}

// Drops the clean pages of the page cache, so that what is read next comes
// from the disk; false where this process may not (it needs root).
bool DropPageCache() {
  std::ofstream control("/proc/sys/vm/drop_caches");
  control << "1\n";
  control.flush();
  return static_cast<bool>(control);
}

// The tree written through one file and one folder at a time, as the
// platform writes it where one syncfs would not reach the disk.
bool FlushFileByFile(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = updater::platform::FlushTreeFileByFile(fd);
  ::close(fd);
  return flushed;
}

// The machine may be shared: each figure is printed with the load it met.
std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five;
  file >> one >> five;
  return one + " " + five;
}

struct Best {
  double seconds = 1e9;
  std::vector<double> all;
  void Take(double value) {
    seconds = std::min(seconds, value);
    all.push_back(value);
  }
  // On a shared disk one round in a few stalls for tens of seconds, on
  // either side: the median shows what the best round alone may hide.
  double Median() const {
    std::vector<double> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t half = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  Env& env = updater::platform::DefaultEnv();
  const fs::path work = base / ("velmora-tree-bench-" + std::to_string(::getpid()));
  const std::string source = (work / "source").string();
  const std::string theirs = (work / "cp").string();
  const std::string ours = (work / "ours").string();
  const int files = kFolders * kSubfolders * kFilesPerSubfolder;
  const char* databaseMb = std::getenv("TREE_BENCH_DATABASE_MB");
  const std::uint64_t megabytes = databaseMb ? std::strtoull(databaseMb, nullptr, 10) : 1024;
  BuildTree(fs::path(source) / "Program", files);
  WriteDatabase(fs::path(source) / "DB_Data" / "Velmora.fdb", megabytes);
  std::printf("tree: %d files in %d folders and a %llu MB database under %s\n", files,
              kFolders * (kSubfolders + 1), static_cast<unsigned long long>(megabytes), work.c_str());
  const long peakBefore = PeakResidentKilobytes();

  // TREE_BENCH_PART=copy, backup, flush, restore or snapshot measures that
  // part alone.
  const char* part = std::getenv("TREE_BENCH_PART");
  const auto measures = [&](const std::string& name) { return part == nullptr || name == part; };
  Best cpCopy, ourCopy, rmDelete, ourDelete;
  // Each copy is written through before the next starts, and the two take
  // turns at going first: otherwise the second pays for the first one's
  // writeback.
  const auto timed = [&](const auto& step) {
    RunTool(env, "/bin/sync", "");
    const auto start = Clock::now();
    const bool ok = step();
    RunTool(env, "/bin/sync", "");
    return ok ? Seconds(start) : -1.0;
  };
  const auto copyWithCp = [&] {
    return RunTool(env, "/bin/cp", " -a \"" + source + "\" \"" + theirs + "\"");
  };
  const auto copyOurs = [&] { return CopyTree(env, source, ours); };
  for (int round = 1; round <= (measures("copy") ? rounds : 0); ++round) {
    double cp = 0;
    double copy = 0;
    if (round % 2 == 1) {
      cp = timed(copyWithCp);
      copy = timed(copyOurs);
    } else {
      copy = timed(copyOurs);
      cp = timed(copyWithCp);
    }
    if (cp < 0 || copy < 0) return 1;
    const double rm = timed([&] { return RunTool(env, "/bin/rm", " -rf \"" + theirs + "\""); });
    const double del = timed([&] { return DeleteTree(env, ours) && !fs::exists(ours); });
    if (rm < 0 || del < 0) return 1;
    std::printf("round %d: cp -a %.3f s, our copy %.3f s; rm -rf %.3f s, our delete %.3f s\n", round, cp,
                copy, rm, del);
    cpCopy.Take(cp);
    ourCopy.Take(copy);
    rmDelete.Take(rm);
    ourDelete.Take(del);
  }
  if (measures("copy")) {
    std::printf("best of %d: copy %.3f s against cp -a %.3f s, ratio %.2f\n", rounds, ourCopy.seconds,
                cpCopy.seconds, ourCopy.seconds / cpCopy.seconds);
    std::printf("best of %d: delete %.3f s against rm -rf %.3f s, ratio %.2f\n", rounds, ourDelete.seconds,
                rmDelete.seconds, ourDelete.seconds / rmDelete.seconds);
    std::printf("speed against cp -a (target at least 0.90): %.2f\n", cpCopy.seconds / ourCopy.seconds);
    std::printf("peak memory: %.1f MB before the copies, %.1f MB after them (target under 64 MB)\n",
                peakBefore / 1024.0, PeakResidentKilobytes() / 1024.0);
  }

  // The backup as an update makes it: the copy, written through to the disk
  // and compared by SHA-256 with its original, the copy read back from the
  // disk past the cache; against cp -a, sync and sha256sum of both trees
  // with the page cache dropped before it, so that the tools too read what
  // the disk holds. Each side starts with nothing of the source cached.
  if (measures("backup")) {
    if (!DropPageCache()) {
      std::printf("verified backup not measured: the page cache cannot be dropped here (run as root)\n");
    } else {
      // The drops themselves are not timed.
      const auto cold = [&] { return RunTool(env, "/bin/sync", "") && DropPageCache(); };
      const auto sumBoth = [&] {
        return RunTool(
            env, "/bin/sh",
            " -c \"find '" + source + "' '" + theirs + "' -type f -exec sha256sum {} + >/dev/null\"");
      };
      const auto check = [&] {
        try {
          updater::VerifyFolderCopy(env, source, ours);
          return true;
        } catch (const updater::GeneralError& error) {
          std::fprintf(stderr, "%s\n", error.Message().c_str());
          return false;
        }
      };
      if (!cold()) return 1;
      const double copyingWithCp = timed(copyWithCp);
      if (copyingWithCp < 0 || !DropPageCache()) return 1;
      const double summing = timed(sumBoth);
      if (summing < 0 || !cold()) return 1;
      auto start = Clock::now();
      if (!CopyTree(env, source, ours)) return 1;
      const double copying = Seconds(start);
      start = Clock::now();
      if (!check()) return 1;
      RunTool(env, "/bin/sync", "");
      const double checking = Seconds(start);
      const double tools = copyingWithCp + summing;
      const double verified = copying + checking;
      std::printf(
          "verified backup %.3f s (copy %.3f s, write-through and check %.3f s) against cp -a and "
          "sync %.3f s and sha256sum of both trees from the disk %.3f s, %.3f s in all: ratio %.2f "
          "(target at most 1.60); load %s\n",
          verified, copying, checking, copyingWithCp, summing, tools, verified / tools,
          LoadAverage().c_str());
      if (!DeleteTree(env, ours) || !RunTool(env, "/bin/rm", " -rf \"" + theirs + "\"")) return 1;
    }
  }

  // The two ways the platform writes a tree through, each right after a
  // fresh copy of the tree: one syncfs of the whole file system (where that
  // reaches the disk, as here) against each file and folder on its own (as
  // on FUSE file systems, ntfs-3g among them), taking turns at going first.
  if (measures("flush")) {
    Best wholeFileSystem, fileByFile;
    const auto flushedCopy = [&](bool oneByOne) {
      if (!RunTool(env, "/bin/sync", "") || !CopyTree(env, source, ours)) return -1.0;
      const auto start = Clock::now();
      const bool flushed = oneByOne ? FlushFileByFile(ours) : env.files.FlushFolderTree(ours);
      const double seconds = Seconds(start);
      return flushed && DeleteTree(env, ours) ? seconds : -1.0;
    };
    for (int round = 1; round <= rounds; ++round) {
      const bool first = round % 2 == 1;
      const double a = flushedCopy(!first);
      const double b = flushedCopy(first);
      if (a < 0 || b < 0) return 1;
      const double whole = first ? a : b;
      const double oneByOne = first ? b : a;
      std::printf("round %d: the copy written through by one syncfs %.3f s, file by file %.3f s; load %s\n",
                  round, whole, oneByOne, LoadAverage().c_str());
      wholeFileSystem.Take(whole);
      fileByFile.Take(oneByOne);
    }
    std::printf(
        "best of %d: file by file %.3f s against one syncfs %.3f s, ratio %.2f; median %.3f s "
        "against %.3f s\n",
        rounds, fileByFile.seconds, wholeFileSystem.seconds, fileByFile.seconds / wholeFileSystem.seconds,
        fileByFile.Median(), wholeFileSystem.Median());
  }

  // The restore of a rollback: the live tree deleted and the backup copied
  // back and written through, as the engine's rollback does it, against
  // rm -rf, cp -a and sync of the same trees: a restore is done only once
  // it is on the disk, and without the sync the tools' side would leave its
  // gigabyte to the page cache and its next delete would drop it unwritten.
  // Each side restores its own live copy, laid out before the rounds.
  if (measures("restore")) {
    const std::string theirLive = (work / "live-cp").string();
    const std::string ourLive = (work / "live-ours").string();
    if (!RunTool(env, "/bin/cp", " -a \"" + source + "\" \"" + theirLive + "\"") ||
        !RunTool(env, "/bin/cp", " -a \"" + source + "\" \"" + ourLive + "\"")) {
      return 1;
    }
    // Each side's steps are timed on their own, which shows which of them
    // a difference comes from.
    double removing = 0, copyingWithCp = 0;
    const auto restoreWithTools = [&] {
      const auto start = Clock::now();
      if (!RunTool(env, "/bin/rm", " -rf \"" + theirLive + "\"")) return false;
      removing = Seconds(start);
      const auto copyStart = Clock::now();
      if (!RunTool(env, "/bin/cp", " -a \"" + source + "\" \"" + theirLive + "\"")) return false;
      copyingWithCp = Seconds(copyStart);
      return RunTool(env, "/bin/sync", "");
    };
    double deleting = 0, copying = 0;
    const auto restoreOurs = [&] {
      const auto start = Clock::now();
      if (!DeleteTree(env, ourLive)) return false;
      deleting = Seconds(start);
      const auto copyStart = Clock::now();
      if (!CopyTree(env, source, ourLive)) return false;
      copying = Seconds(copyStart);
      return env.files.FlushFolderTree(ourLive);
    };
    Best theirRestore, ourRestore;
    for (int round = 1; round <= rounds; ++round) {
      double tools = 0;
      double restore = 0;
      if (round % 2 == 1) {
        tools = timed(restoreWithTools);
        restore = timed(restoreOurs);
      } else {
        restore = timed(restoreOurs);
        tools = timed(restoreWithTools);
      }
      if (tools < 0 || restore < 0) return 1;
      std::printf(
          "round %d: rm -rf, cp -a and sync %.3f s (rm %.3f s, cp %.3f s), our restore %.3f s "
          "(delete %.3f s, copy %.3f s), the rest writes it through; load %s\n",
          round, tools, removing, copyingWithCp, restore, deleting, copying, LoadAverage().c_str());
      theirRestore.Take(tools);
      ourRestore.Take(restore);
    }
    std::printf(
        "best of %d: restore %.3f s against rm -rf, cp -a and sync %.3f s, ratio %.2f "
        "(target at most 1.10)\n",
        rounds, ourRestore.seconds, theirRestore.seconds, ourRestore.seconds / theirRestore.seconds);
    std::printf("median of %d: restore %.3f s against %.3f s, ratio %.2f; load %s\n", rounds,
                ourRestore.Median(), theirRestore.Median(), ourRestore.Median() / theirRestore.Median(),
                LoadAverage().c_str());
    if (!DeleteTree(env, ourLive) || !RunTool(env, "/bin/rm", " -rf \"" + theirLive + "\"")) {
      return 1;
    }
  }

  if (!measures("snapshot")) {
    fs::remove_all(work);
    return 0;
  }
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
