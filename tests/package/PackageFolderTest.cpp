// The builder's checks of a package folder: what it refuses, and that each
// refusal names its file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/package/PackageTestSupport.h"
#include "tools/package/PackageFolder.h"
#include "tools/package/SamplePictures.h"

namespace package {
namespace {

// CheckScript answers with an empty string for a good script and with the reason otherwise, so
// each case looks for a telling piece of that reason.
TEST(ScriptCheck, RefusesWhatTheExecutorCannotTakeAndNamesTheLine) {
  struct Case {
    const char* what;
    std::string script;
    const char* expected;  // a piece of the refusal; empty: accepted
  };
  const Case cases[] = {
      {"a good script", "SET NAMES WIN1251;\r\nupdate Attrs set Versio = 8; -- \xC2\xE5\xF0\r\n", ""},
      {"an EXECUTE BLOCK under ;", "execute block as\r\nbegin\r\n  exit;\r\nend;\r\n", ""},
      {"empty", " \r\n\r\n", "empty"},
      {"a zero byte", std::string("commit;\r\nselect 1\0 from x;\r\n", 27), "line 2: a zero byte"},
      {"an unassigned byte", "commit;\r\n\r\nselect '\x98';\r\n", "line 3: byte 0x98"},
      {"a control character", "commit;\x01\r\n", "line 1: byte 0x01"},
      {"an unterminated statement", "commit;\r\n\r\nupdate Attrs set Versio = 8\r\n",
       "the statement at line 3 (\"update Attrs set Versio = 8\")"},
      {"an open literal", "commit;\r\ninsert into t values ('open);\r\n", "at line 2"},
      {"an open comment", "commit;\r\n/* never closed\r\n", "at line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refusal = CheckScript(c.script);
    if (*c.expected == '\0') {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(c.expected), std::string::npos) << refusal;
    }
  }
}

TEST(BitmapCheck, OnlyA24BitBitmapOfTheSizeServes) {
  const std::string good = DrawGreenHand();
  ASSERT_EQ(CheckBitmap(good, 41, 41), "");
  // Returns a copy of the good picture with the bytes from offset "at" overwritten, so each case
  // differs from an accepted bitmap in one header field. The offset plus the bytes must stay
  // within the picture.
  auto with = [&](std::size_t at, std::initializer_list<unsigned char> bytes) {
    std::string changed = good;
    for (const unsigned char b : bytes) changed[at++] = static_cast<char>(b);
    return changed;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* expected;
  };
  // The offsets are those of the bitmap header, low byte first: 18 width, 22 height, 28 bits per
  // pixel, 30 compression. D7 FF FF FF is -41, and a negative height means rows stored from the
  // top, which is accepted as 41. For 40 and 42 the low byte is enough, since 41 fits in one byte.
  // The GIF case keeps the length, so only the signature is wrong.
  const Case cases[] = {
      {"top-down rows", with(22, {0xD7, 0xFF, 0xFF, 0xFF}), ""},
      {"8 bits", with(28, {8, 0}), "8-bit bitmap"},
      {"32 bits", with(28, {32, 0}), "32-bit bitmap"},
      {"compressed", with(30, {1}), "compressed"},
      {"narrower", with(18, {40}), "40 x 41 pixels"},
      {"taller", with(22, {42}), "41 x 42 pixels"},
      {"pixels cut short", good.substr(0, good.size() - 10), "cut short"},
      {"not a bitmap", "GIF89a" + good.substr(6), "not a bitmap"},
      {"tiny", "BM", "not a bitmap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refusal = CheckBitmap(c.bytes, 41, 41);
    if (*c.expected == '\0') {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(c.expected), std::string::npos) << refusal;
      // Whatever the fault, the refusal also says what was wanted.
      EXPECT_NE(refusal.find("wanted a 24-bit bitmap of 41 x 41 pixels"), std::string::npos);
    }
  }
  EXPECT_EQ(CheckBitmap(DrawWaveBanner(), 480, 106), "");
  EXPECT_EQ(CheckBitmap(DrawStopSign(), 41, 41), "");
  // A sound picture is still refused when the caller asks for another size.
  EXPECT_NE(CheckBitmap(DrawStopSign(), 480, 106), "");
}

TEST(PackageFolderRead, EveryBadFileIsNamed) {
  testsupport::Folder folder("velmora-package-folder");
  testsupport::WriteSmallPackage(folder.Path());
  PackageContents contents;
  ASSERT_EQ(ReadPackageFolder(folder.Path(), contents), std::vector<std::string>{});

  // Three files go bad in three ways: one missing, one empty, and one a valid picture of 41 x 41
  // where the banner belongs. A single read must report them all, in a fixed order that differs
  // from the order of the damage here.
  std::filesystem::remove(folder.In(kClientHelpFile));
  testsupport::WriteFile(folder.In(kClientProgramFile), "");
  testsupport::WriteFile(folder.In(kLogotypeFile), DrawGreenHand());
  const auto refusals = ReadPackageFolder(folder.Path(), contents);
  ASSERT_EQ(refusals.size(), 3u);
  EXPECT_EQ(refusals[0], "Velmora.exe: empty");
  EXPECT_EQ(refusals[1], "Velmora.chm: missing or unreadable");
  EXPECT_EQ(refusals[2].rfind("logotype.bmp: 41 x 41 pixels", 0), 0u) << refusals[2];
}

}  // namespace
}  // namespace package
