// Writing trees through one file at a time, and reading back what the disk
// holds: on this machine's disk and in memory (tmpfs), with what a tree may
// hold besides files and folders. Whether the flushes reach the disk is
// shown over powercut-fs (tests/powercut/UpdaterOnPowerCutFsTests.cpp).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/TreeFlush.h"
#include "tests/support/TempFolder.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) % 251);
  return bytes;
}

// The folders the reads are tried in: the temporary folder's disk, and
// memory where the machine has it.
std::vector<fs::path> Places() {
  std::vector<fs::path> places{fs::temp_directory_path()};
  if (fs::is_directory("/dev/shm")) places.emplace_back("/dev/shm");
  return places;
}

TEST(DiskReads, GiveWhatTheCacheGivesWhateverTheSize) {
  PosixFileSystem files;
  // Around the page size and the chunk size.
  const std::size_t sizes[] = {
      0, 1, 511, 4095, 4096, 4097, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 3 * (1 << 20) + 4099};
  for (const auto& place : Places()) {
    const TempFolder folder("updater-disk-reads-", place);
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(place.string() + ", " + std::to_string(size) + " bytes");
      const std::string bytes = Pattern(size);
      const std::string path = folder.Write("file " + std::to_string(size), bytes);
      ASSERT_TRUE(files.FlushFile(path));
      for (const auto from : {FileSystem::ReadFrom::Cache, FileSystem::ReadFrom::Disk}) {
        std::string read;
        std::size_t largest = 0;
        EXPECT_TRUE(files.ReadFileChunks(path, from, [&](std::string_view chunk) {
          read.append(chunk);
          largest = std::max(largest, chunk.size());
          return true;
        }));
        EXPECT_EQ(read, bytes);
        EXPECT_LE(largest, std::size_t{1} << 20);
      }
    }
  }
}

TEST(DiskReads, StopWhenTheConsumerSaysSoAndFollowNoLink) {
  PosixFileSystem files;
  const TempFolder folder("updater-disk-reads-");
  const std::string path = folder.Write("file", Pattern(3 << 20));
  fs::create_symlink(path, folder.In("link"));
  int chunks = 0;
  EXPECT_FALSE(files.ReadFileChunks(path, FileSystem::ReadFrom::Disk, [&](std::string_view) {
    ++chunks;
    return false;
  }));
  EXPECT_EQ(chunks, 1);
  for (const auto from : {FileSystem::ReadFrom::Cache, FileSystem::ReadFrom::Disk}) {
    EXPECT_FALSE(files.ReadFileChunks(folder.In("link"), from, [](std::string_view) { return true; }));
    EXPECT_FALSE(files.ReadFileChunks(folder.In("missing"), from, [](std::string_view) { return true; }));
  }
}

// A tree with everything a folder may hold: the walk must not hang on a
// pipe nor fail at a socket, and passes over links whatever they lead to.
class FileByFileFlush : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tree_ / "Program" / "empty");
    fs::create_directories(tree_ / "DB_Data" / "Archive");
    fs::create_directories(outside_ / "folder");
    Put(tree_ / "Program" / "Velmora.exe", Pattern(70000));
    Put(tree_ / "DB_Data" / "Velmora.fdb", Pattern(1 << 20));
    Put(tree_ / "DB_Data" / "Archive" / "closed", "closed to everyone");
    fs::permissions(tree_ / "DB_Data" / "Archive" / "closed", fs::perms::none);
    Put(outside_ / "passwd", "root:x:0:0\n");
    ASSERT_EQ(mkfifo((tree_ / "pipe").c_str(), 0600), 0);
    fs::create_symlink(outside_ / "passwd", tree_ / "file link");
    fs::create_symlink(outside_ / "folder", tree_ / "Program" / "folder link");
    fs::create_symlink(root_.Path() / "nowhere", tree_ / "dangling link");
    fs::create_symlink(tree_ / "pipe", tree_ / "pipe link");
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (tree_ / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override { close(socket_); }

  static void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  const TempFolder root_{"updater-tree-flush-"};
  const fs::path tree_ = root_.Path() / "tree";
  const fs::path outside_ = root_.Path() / "outside";
  int socket_ = -1;
};

TEST_F(FileByFileFlush, FlushesEveryFileAndFolderAndPassesOverTheRest) {
  const int folder = open(tree_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_TRUE(FlushTreeFileByFile(folder)) << std::strerror(errno);
  // The walk left the descriptor as it was: a second one walks it all again.
  EXPECT_TRUE(FlushTreeFileByFile(folder)) << std::strerror(errno);
  close(folder);
  EXPECT_EQ(std::filesystem::file_size(tree_ / "DB_Data" / "Velmora.fdb"), 1u << 20);
}

TEST_F(FileByFileFlush, TheTreeFlushRefusesALinkAtTheTop) {
  PosixFileSystem files;
  fs::create_directory_symlink(tree_, root_.Path() / "top link");
  EXPECT_FALSE(files.FlushFolderTree((root_.Path() / "top link").string()));
  EXPECT_FALSE(files.FlushFolderTree((root_.Path() / "top link/").string()));
  EXPECT_TRUE(files.FlushFolderTree(tree_.string()));
  EXPECT_FALSE(files.FlushFolderTree((root_.Path() / "missing").string()));
  EXPECT_FALSE(files.FlushFolderTree(""));
}

}  // namespace
}  // namespace updater::platform
