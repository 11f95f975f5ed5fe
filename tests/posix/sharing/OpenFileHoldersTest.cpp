// The holders of files and folders against real processes: each way that
// Linux lets another process hold a file, where a folder's inside ends,
// that the own process never counts, and that a look is one moment.

#include "platform/posix/sharing/OpenFileHolders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/TempFolder.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;

// Another process that holds something until it is let go. It waits for the
// end of a pipe whose writing end only the test has, so that it ends when
// the test lets it go or dies.
class Holder {
 public:
  // Forks; the child takes hold with plain system calls (false when it
  // cannot) and says so, or becomes another program by exec, which closes
  // the answering pipe unanswered. The program reads its standard input,
  // which is the pipe the child waits on.
  explicit Holder(const std::function<bool()>& hold) {
    int release[2];
    int answer[2];
    if (pipe2(release, O_CLOEXEC) != 0) return;
    if (pipe2(answer, O_CLOEXEC) != 0) {
      close(release[0]);
      close(release[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(release[0], STDIN_FILENO);
      dup2(answer[1], kAnswerFd);
      fcntl(kAnswerFd, F_SETFD, FD_CLOEXEC);
      // Nothing else of the test stays open: a copy of another holder's
      // pipe would keep that holder from seeing its end.
      close_range(kAnswerFd + 1, ~0U, 0);
      const char held = hold() ? '1' : '0';
      (void)!write(kAnswerFd, &held, 1);
      close(kAnswerFd);
      char ignored;
      while (read(STDIN_FILENO, &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(release[0]);
    close(answer[1]);
    release_ = release[1];
    char held = 0;
    ssize_t got;
    do {
      got = read(answer[0], &held, 1);
    } while (got < 0 && errno == EINTR);
    close(answer[0]);
    ready_ = pid_ > 0 && (got == 0 || held == '1');
  }

  ~Holder() { LetGo(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool Ready() const { return ready_; }

  // Lets it go and waits until it has ended.
  void LetGo() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  static constexpr int kAnswerFd = 3;

  pid_t pid_ = -1;
  int release_ = -1;
  bool ready_ = false;
};

std::function<bool()> OpenFile(const std::string& file) {
  return [file] { return open(file.c_str(), O_RDONLY) >= 0; };
}

// Mapped, with the descriptor closed again: only the mapping holds it.
std::function<bool()> MapFile(const std::string& file) {
  return [file] {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const void* mapped = mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    return mapped != MAP_FAILED;
  };
}

std::function<bool()> WorkIn(const std::string& folder) {
  return [folder] { return chdir(folder.c_str()) == 0; };
}

// Meant for a copy of cat, which reads its standard input (the pipe the
// holder waits on) until the holder is let go. It works outside the folder
// that holds it, so only its running image is there.
std::function<bool()> RunProgram(const std::string& program) {
  return [program] {
    execl(program.c_str(), "cat", static_cast<char*>(nullptr));
    return false;
  };
}

class OpenFileHoldersTest : public ::testing::Test {
 protected:
  // The canonical path of name in the test's folder, made as a file with
  // some content, or as a folder when the name ends in a slash.
  std::string Make(const std::string& name) {
    const fs::path path = root_ / name;
    if (name.back() == '/') {
      fs::create_directories(path);
      return path.parent_path().string();
    }
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "content";
    return path.string();
  }

  testsupport::TempFolder folder_{"velmora-holders-"};
  const fs::path root_ = fs::canonical(folder_.Path());
};

TEST_F(OpenFileHoldersTest, EachWayOfHoldingCounts) {
  struct Way {
    const char* what;
    std::string held;
    std::function<bool()> hold;
  };
  const std::string program = root_ / "run/velmora";
  fs::create_directories(root_ / "run");
  fs::copy_file("/bin/cat", program);
  const std::string opened = Make("open/held-open.txt");
  const std::string mapped = Make("map/mapped data.bin");
  const std::string working = Make("cwd/work/");
  const Way ways[] = {
      {"an open descriptor", opened, OpenFile(opened)},
      {"a mapping, of a name with a space", mapped, MapFile(mapped)},
      {"a working folder", working, WorkIn(working)},
      {"a running executable", program, RunProgram(program)},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const fs::path held = way.held;
    const std::string unheld = Make(held.parent_path().filename().string() + "/unheld-beside.txt");
    Holder holder(way.hold);
    ASSERT_TRUE(holder.Ready());
    const OpenFileHolders holders = OpenFileHolders::Take();
    EXPECT_TRUE(holders.HoldsFile(way.held));
    EXPECT_TRUE(holders.HoldsInside(way.held));
    EXPECT_TRUE(holders.HoldsInside(held.parent_path().string()));
    EXPECT_TRUE(holders.HoldsInside(root_.string()));
    EXPECT_TRUE(holders.MayHoldFileNamed(held.filename().string()));
    EXPECT_FALSE(holders.HoldsFile(unheld));
    EXPECT_FALSE(holders.MayHoldFileNamed("unheld-beside.txt"));
  }
}

TEST_F(OpenFileHoldersTest, InsideIsTheFolderAndBelowAndANameIsAWholeLastName) {
  const std::string file = Make("ab/deep/held-inside.txt");
  const std::string working = Make("a.old/");
  Holder openedIt(OpenFile(file));
  Holder worksInIt(WorkIn(working));
  ASSERT_TRUE(openedIt.Ready());
  ASSERT_TRUE(worksInIt.Ready());
  const OpenFileHolders holders = OpenFileHolders::Take();

  struct Inside {
    std::string folder;
    bool held;
  };
  const std::string root = root_.string();
  const Inside insides[] = {
      {root, true},
      {root + "/ab", true},
      {root + "/ab/deep", true},
      {file, true},
      {working, true},
      {root + "/a", false},  // shares its first letters with ab and a.old
      {root + "/ab/de", false},
      {root + "/ab/deep/held-inside", false},
  };
  for (const Inside& inside : insides) {
    EXPECT_EQ(holders.HoldsInside(inside.folder), inside.held) << inside.folder;
  }

  struct Name {
    const char* name;
    bool held;
  };
  const Name names[] = {
      {"held-inside.txt", true},
      {"a.old", true},
      {"held-inside", false},
      {"deep", false},  // a folder on the way to what is held
  };
  for (const Name& name : names) EXPECT_EQ(holders.MayHoldFileNamed(name.name), name.held) << name.name;
}

TEST_F(OpenFileHoldersTest, TheOwnProcessNeverCounts) {
  const std::string opened = Make("own/own-opened.txt");
  const std::string mapped = Make("own/mapped.bin");
  const std::string working = Make("own/work/");
  const int openedFd = open(opened.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(openedFd, 0);
  const int mappedFd = open(mapped.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(mappedFd, 0);
  void* mapping = mmap(nullptr, 1, PROT_READ, MAP_SHARED, mappedFd, 0);
  close(mappedFd);
  ASSERT_NE(mapping, MAP_FAILED);
  const fs::path before = fs::current_path();
  fs::current_path(working);

  const OpenFileHolders holders = OpenFileHolders::Take();
  fs::current_path(before);
  munmap(mapping, 1);
  close(openedFd);

  EXPECT_FALSE(holders.HoldsInside(root_.string()));
  EXPECT_FALSE(holders.MayHoldFileNamed("own-opened.txt"));
}

TEST_F(OpenFileHoldersTest, ALookSeesOneMomentOnly) {
  const std::string file = Make("later/held-later.txt");
  const OpenFileHolders beforeItOpens = OpenFileHolders::Take();
  auto holder = std::make_unique<Holder>(OpenFile(file));
  ASSERT_TRUE(holder->Ready());
  const OpenFileHolders whileHeld = OpenFileHolders::Take();
  holder.reset();
  // The look taken while it held still says so; only a new look sees it gone.
  const OpenFileHolders afterItEnded = OpenFileHolders::Take();

  EXPECT_FALSE(beforeItOpens.HoldsFile(file));
  EXPECT_FALSE(beforeItOpens.MayHoldFileNamed("held-later.txt"));
  EXPECT_TRUE(whileHeld.HoldsFile(file));
  EXPECT_FALSE(afterItEnded.HoldsFile(file));
  EXPECT_FALSE(afterItEnded.HoldsInside(root_.string()));
}

}  // namespace
}  // namespace updater::platform
