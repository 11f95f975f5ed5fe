// The resource store at the end of an executable file: round trip on a real
// file, replacement, and damaged stores that must read as empty.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/posix/PosixResources.h"
#include "platform/posix/ResourceStore.h"
#include "tests/posix/PosixTestSupport.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;

class ResourceStoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = posix::MakeTemporaryFolder("updater-resources");
    file_ = root_ + "/updater";
    Write(kProgram);
  }
  void TearDown() override { posix::RemoveTree(root_); }

  // The temporary stream truncates the file, and is closed at the end of the statement, so a Read
  // that follows sees all the bytes.
  void Write(const std::string& bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
  std::string Read() {
    std::ifstream file(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::optional<std::string> Find(const std::string& type, const std::string& name) {
    return FindStoredResource(file_, type, name);
  }

  // The length is given because the text holds a NUL: 1 + 17 + 3 = 21 bytes. The literal is split
  // after \x7f because the E that follows would otherwise be read as another hex digit.
  const std::string kProgram = std::string(
      "\x7f"
      "ELF program bytes\0\r\n",
      21);
  // The contents cover line ends, a large block of bytes above 0x7F, embedded NULs and a resource
  // of no bytes at all.
  const std::vector<StoredResource> kPackage = {
      {"TEXT", "SCRIPT", "CONNECT 'x';\r\nCOMMIT;\r\n"},
      {"EXEFILE", "FILES", std::string(100000, '\xE9')},
      {"IMAGES", "LOGOTYPE", std::string("BM\0\0", 4)},
      {"IMAGES", "EMPTY", ""},
  };
  std::string root_;
  std::string file_;
};

TEST_F(ResourceStoreFile, ResourcesComeBackByteForByteAndTheProgramStaysIntact) {
  ASSERT_TRUE(WriteResourceStore(file_, kPackage));
  EXPECT_EQ(Read().substr(0, kProgram.size()), kProgram);
  for (const auto& resource : kPackage) {
    SCOPED_TRACE(resource.type + "/" + resource.name);
    // For EMPTY this asks for a present but empty string, which is not the same as a resource that
    // was not found.
    EXPECT_EQ(Find(resource.type, resource.name), std::optional<std::string>(resource.bytes));
  }
  EXPECT_EQ(Find("text", "Script"), std::optional<std::string>(kPackage[0].bytes))
      << "names compare without case, as on Windows";
  EXPECT_FALSE(Find("TEXT", "FILES").has_value()) << "the type counts";
  EXPECT_FALSE(Find("IMAGES", "SUCCESS").has_value());
  EXPECT_EQ(PosixResources(file_).Find("IMAGES", "LOGOTYPE"),
            std::optional<std::string>(kPackage[2].bytes));
}

TEST_F(ResourceStoreFile, WritingAgainReplacesTheStore) {
  ASSERT_TRUE(WriteResourceStore(file_, kPackage));
  ASSERT_TRUE(WriteResourceStore(file_, {{"TEXT", "SCRIPT", "second"}}));
  EXPECT_EQ(Find("TEXT", "SCRIPT"), std::optional<std::string>("second"));
  EXPECT_FALSE(Find("EXEFILE", "FILES").has_value());
  // An empty list still succeeds and drops what was stored before.
  ASSERT_TRUE(WriteResourceStore(file_, {}));
  EXPECT_FALSE(Find("TEXT", "SCRIPT").has_value());
  EXPECT_EQ(Read().substr(0, kProgram.size()), kProgram);
  // The 100000 bytes of the first package must be gone: a rewrite that appended to the old store
  // would pass the lookups above but not this bound.
  EXPECT_LT(Read().size(), kProgram.size() + 100);
}

TEST_F(ResourceStoreFile, ADamagedStoreHoldsNothing) {
  ASSERT_TRUE(WriteResourceStore(file_, {{"TEXT", "SCRIPT", "script"}}));
  const std::string intact = Read();
  // The last 32 bytes are the trailer: the magic at 0, the version at 8, a four-byte count at 12,
  // the store's start at 16 and the index offset at 24. Setting byte 15, the highest of the count,
  // makes it huge.
  const std::size_t trailer = intact.size() - 32;
  // The single index entry lies right before the trailer and takes 34 bytes: type length 4, "TEXT"
  // 4, name length 4, "SCRIPT" 6, resource offset 8, resource size 8. Hence the name length at
  // index + 8, the offset at index + 18 and the size at index + 26. Another type or name in this
  // test would move all three.
  const std::size_t index = intact.size() - 32 - (4 + 4 + 4 + 6 + 8 + 8);
  auto withU64 = [&](std::size_t at, std::uint64_t value) {
    std::string bytes = intact;
    // Numbers in the store are little-endian, so the lowest byte goes first.
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
  };
  auto withByte = [&](std::size_t at, char value) {
    std::string bytes = intact;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Apart from the two short files, the cases change one field of a good store, so each check in
  // the reader is met by itself. The last keeps 21 + 3 bytes and the trailer, whose offsets then
  // point beyond what is left.
  const Case cases[] = {
      {"empty file", ""},
      {"shorter than a trailer", intact.substr(intact.size() - 20)},
      {"bad magic", withByte(trailer, 'X')},
      {"other version", withByte(trailer + 8, 2)},
      {"huge count", withByte(trailer + 15, '\x7f')},
      {"store start after the index", withU64(trailer + 16, intact.size())},
      {"index offset past the file", withU64(trailer + 24, intact.size() + 1000)},
      {"resource offset past the index", withU64(index + 18, intact.size())},
      {"resource size past the index", withU64(index + 26, 1u << 30)},
      {"name length past the index", withByte(index + 8, '\x7f')},
      {"cut in the middle", intact.substr(0, kProgram.size() + 3) + intact.substr(trailer)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.bytes);
    EXPECT_FALSE(Find("TEXT", "SCRIPT").has_value());
  }
  // The untouched bytes must still be readable; otherwise the cases above could pass merely
  // because nothing is ever found.
  Write(intact);
  EXPECT_EQ(Find("TEXT", "SCRIPT"), std::optional<std::string>("script")) << "the offsets above";
}

TEST_F(ResourceStoreFile, AMissingFileOrAProgramWithoutStoreHoldsNothing) {
  EXPECT_FALSE(FindStoredResource(root_ + "/missing", "TEXT", "SCRIPT").has_value());
  // Writing adds to an existing program and must not create a file that is not there.
  EXPECT_FALSE(WriteResourceStore(root_ + "/missing", kPackage));
  EXPECT_FALSE(fs::exists(root_ + "/missing"));
  EXPECT_FALSE(Find("TEXT", "SCRIPT").has_value());
  // This test program carries no store either.
  EXPECT_FALSE(PosixResources().Find("TEXT", "SCRIPT").has_value());
}

}  // namespace
}  // namespace updater::platform
