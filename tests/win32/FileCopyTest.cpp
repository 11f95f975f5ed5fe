// The file copy on a real volume: a copy that runs out of space half-way
// leaves the target as it was, and a copy that succeeds carries the
// source's attributes and last-write time along, as CopyFile does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/Path.h"
#include "platform/Env.h"
#include "tests/win32/WindowsTestSupport.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

// The Windows path of a small, otherwise empty volume, which the test run
// provides (scripts/test-windows.sh mounts one).
constexpr const char* kSmallVolumeVariable = "VELMORA_TEST_SMALL_VOLUME";

// Writes in 64 KiB chunks with the last one cut to fit: 70000 bytes go out as 65536 and then 4464.
// A size of 0 leaves an empty file. The ASSERT ends only this helper, so the calling test still
// runs on after a failure.
void WriteBytes(const fs::path& file, std::uint64_t size, char fill) {
  std::ofstream out(file, std::ios::binary);
  const std::string chunk(1 << 16, fill);
  for (std::uint64_t done = 0; done < size; done += chunk.size()) {
    out.write(chunk.data(),
              static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size(), size - done)));
  }
  ASSERT_TRUE(out.good()) << win32test::PathUtf8(file);
}

// EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. A
// failed read is recorded and the test goes on to compare whatever is in bytes.
std::string Content(platform::Env& env, const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(env.files.ReadFile(path, bytes)) << path;
  return bytes;
}

// The zeroed structure makes a failed query return a zero time instead of stack garbage.
FILETIME LastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(win32test::Wide(path).c_str(), GetFileExInfoStandard, &data)) << path;
  return data.ftLastWriteTime;
}

TEST(FileCopyTest, ACopyThatFillsTheVolumeLeavesTheTargetAsItWas) {
  const char* volume = std::getenv(kSmallVolumeVariable);
  if (volume == nullptr || *volume == '\0') {
    GTEST_SKIP() << kSmallVolumeVariable << " names no small volume for this run";
  }
  platform::Env& env = platform::DefaultEnv();
  // The process id keeps runs that share the volume out of each other's folder.
  const std::string folder = JoinPath(volume, "copy-" + std::to_string(GetCurrentProcessId()));
  ASSERT_TRUE(env.files.CreateFolder(folder)) << folder;
  const std::string target = JoinPath(folder, "client.exe");
  ASSERT_TRUE(env.files.WriteFile(target, "old client"));

  // Measured after the folder and the old target exist, so the space they take is already off the
  // figure.
  platform::DiskSpace space;
  ASSERT_TRUE(env.files.GetDiskFreeSpace(folder, space));
  // Also bounds the source written below: under 64 MiB free means less than 65 MiB to write.
  ASSERT_LT(space.totalFreeBytes, std::uint64_t{64} << 20) << "not a small volume";
  win32test::TemporaryFolder sources("updater-copy");
  const fs::path source = sources.Path() / L"new client.exe";
  // One MiB more than is free, so the copy can't fit: with 10 MiB free the source has 11 MiB.
  WriteBytes(source, space.totalFreeBytes + (1 << 20), 'n');

  // The false lets a copy replace an existing target, as the next test relies on, so the refusal
  // here comes from the lack of space.
  EXPECT_FALSE(env.files.CopyFile(win32test::PathUtf8(source), target, false));
  EXPECT_EQ(Content(env, target), "old client");
  // The content check can't see a partial copy under another name; the listing can.
  const auto entries = env.files.ListFolder(folder);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u) << "a part of the copy was left behind";
  EXPECT_EQ(entries->front().name, "client.exe");

  // The file goes first, since Windows removes only empty folders.
  EXPECT_TRUE(env.files.DeleteFile(target));
  EXPECT_TRUE(env.files.RemoveFolder(folder));
}

TEST(FileCopyTest, AReplacingCopyCarriesTheSourcesAttributesAndTimeAlong) {
  platform::Env& env = platform::DefaultEnv();
  win32test::TemporaryFolder folder("updater-copy");
  const std::string source = JoinPath(folder.Utf8(), "help.chm");
  const std::string target = JoinPath(folder.Utf8(), "Справка.chm");
  ASSERT_TRUE(env.files.WriteFile(source, "new help"));
  // Longer than the new text, so an overwrite without truncation would leave a tail and fail the
  // content check.
  ASSERT_TRUE(env.files.WriteFile(target, "old help, longer than the new one"));
  // A time long past can't be mistaken for the moment of the copy.
  FILETIME past{};
  past.dwHighDateTime = 0x01D00000;  // in 2014
  // Share mode 0 shuts out other readers, so the handle has to be closed before the copy opens the
  // source.
  const HANDLE file = CreateFileW(win32test::Wide(source).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &past));
  CloseHandle(file);
  ASSERT_TRUE(env.files.SetAttributes(source, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));

  ASSERT_TRUE(env.files.CopyFile(source, target, false));
  EXPECT_EQ(Content(env, target), "new help");
  // The archive bit is masked out, so the result doesn't depend on it. Read-only must have
  // arrived, and hidden must not appear.
  EXPECT_EQ(env.files.GetAttributes(target) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  const FILETIME copied = LastWriteTime(target);
  EXPECT_EQ(copied.dwHighDateTime, past.dwHighDateTime);
  EXPECT_EQ(copied.dwLowDateTime, past.dwLowDateTime);

  // A read-only target refuses the next copy, as it refuses CopyFile.
  EXPECT_FALSE(env.files.CopyFile(source, target, false));
  // Counts after both the successful and the refused copy: just the source and the target, so a
  // temporary file from either would make three.
  const auto entries = env.files.ListFolder(folder.Utf8());
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->size(), 2u) << "nothing left beside the target";
}

}  // namespace
}  // namespace updater
