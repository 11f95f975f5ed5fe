// Clock, dynamic libraries and folders on Linux.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <clocale>

#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixDynamicLibraries.h"
#include "platform/posix/PosixFolders.h"

namespace updater::platform {
namespace {

TEST(PosixClock, RegionalFormatsFollowTheTimeLocale) {
  // setenv may overwrite the string getenv returned, so the text is copied first; after that the
  // pointer only tells a variable that was set from one that was not.
  const char* saved = getenv("LC_ALL");
  const std::string before = saved != nullptr ? saved : "";
  // LC_ALL outranks LC_TIME and LANG, so the expected texts do not depend on the machine: in the C
  // locale 5 March 2024 is 03/05/24.
  setenv("LC_ALL", "C", 1);
  PosixClock clock;
  LocalTime time;
  time.year = 2024;
  time.month = 3;
  time.day = 5;
  time.hour = 9;
  time.minute = 7;
  time.second = 3;
  EXPECT_EQ(clock.FormatShortDate(time), "03/05/24");
  EXPECT_EQ(clock.FormatLongTime(time), "09:07:03");
  if (saved != nullptr) {
    setenv("LC_ALL", before.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  // The process keeps the time locale it last set, so it must be read from the environment again
  // once LC_ALL is back.
  std::setlocale(LC_TIME, "");
}

TEST(PosixClock, NowIsAPlausibleLocalTimeAndSleepingMovesTheMonotonicClock) {
  PosixClock clock;
  const LocalTime now = clock.Now();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
  const std::uint64_t before = clock.MonotonicMs();
  clock.Sleep(20);
  EXPECT_GE(clock.MonotonicMs() - before, 20u);
}

TEST(PosixDynamicLibraries, LoadsResolvesAndExplainsFailures) {
  PosixDynamicLibraries libraries;
  const Handle library = libraries.Load("libc.so.6");
  ASSERT_NE(library, kNoHandle) << libraries.LastError();
  EXPECT_NE(libraries.Symbol(library, "strlen"), nullptr);
  EXPECT_EQ(libraries.Symbol(library, "no_such_symbol_here"), nullptr);
  EXPECT_NE(libraries.LastError().find("no_such_symbol_here"), std::string::npos);
  libraries.Unload(library);

  EXPECT_EQ(libraries.Load("/nonexistent/libmissing.so"), kNoHandle);
  EXPECT_NE(libraries.LastError().find("libmissing.so"), std::string::npos);
  // glibc's dlsym searches the whole program when its handle is null, and would find strlen there;
  // kNoHandle must not turn into such a search.
  EXPECT_EQ(libraries.Symbol(kNoHandle, "strlen"), nullptr);
}

TEST(PosixFolders, ExecutableCurrentAndSystemFolders) {
  PosixFolders folders;
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
  ASSERT_GT(length, 0);
  // readlink writes no NUL, so the string is built from the returned length.
  const std::string path(exe, static_cast<std::size_t>(length));
  EXPECT_EQ(folders.ExecutableFolder(), path.substr(0, path.find_last_of('/')));

  char current[PATH_MAX];
  ASSERT_NE(getcwd(current, sizeof current), nullptr);
  EXPECT_EQ(folders.CurrentFolder(), current);

  std::string system;
  // The result counts the 8 characters of "/usr/bin" without the NUL. With it 9 are needed, so the
  // size of 8 below gives 0 and leaves the string alone.
  EXPECT_EQ(folders.GetWindowsDirectory(system, 256), 8u);
  EXPECT_EQ(system, "/usr/bin");
  std::string tooSmall = "unchanged";
  EXPECT_EQ(folders.GetWindowsDirectory(tooSmall, 8), 0u) << "no room for the NUL";
  EXPECT_EQ(tooSmall, "unchanged");
}

}  // namespace
}  // namespace updater::platform
