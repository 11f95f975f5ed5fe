/*
 * Checks the conversions between UTF-8 and Windows-1251, both for single characters and for text
 * that fits neither code page as a whole. Fixed tables come beside the round trips, since two
 * conversions wrong in matching ways would still cancel out. Strings on the Windows-1251 side are
 * raw bytes, and later tests build such input with Utf8ToWindows1251, so a fault there also shows
 * up in them.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Text.h"

namespace updater {
namespace {

TEST(Windows1251, SpecialCharactersBothWays) {
  struct Case {
    unsigned char byte;
    std::string utf8;
  };
  // Byte 0x98 has no character in Windows-1251 and is carried as U+0098, so that it survives both
  // ways. The NUL is built with a length, because a string made from the literal "\0" would be
  // empty.
  for (const Case& c : {Case{0xA8, "Ё"},
                        Case{0xB8, "ё"},
                        Case{0xB9, "№"},
                        Case{0xAB, "«"},
                        Case{0xBB, "»"},
                        Case{0x97, "—"},
                        Case{0x96, "–"},
                        Case{0x88, "€"},
                        Case{0x85, "…"},
                        Case{0x80, "Ђ"},
                        Case{0x99, "™"},
                        Case{0xA0, "\u00A0"},
                        Case{0xA5, "Ґ"},
                        Case{0xB4, "ґ"},
                        Case{0xAA, "Є"},
                        Case{0xBA, "є"},
                        Case{0xAF, "Ї"},
                        Case{0xBF, "ї"},
                        Case{0xB2, "І"},
                        Case{0xB3, "і"},
                        Case{0xA1, "Ў"},
                        Case{0xA2, "ў"},
                        Case{0x8F, "Џ"},
                        Case{0x9F, "џ"},
                        Case{0x84, "„"},
                        Case{0x93, "“"},
                        Case{0x94, "”"},
                        Case{0xB0, "°"},
                        Case{0x98, "\u0098"},
                        Case{0x41, "A"},
                        Case{0x00, std::string(1, '\0')}}) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const std::string ansi(1, static_cast<char>(c.byte));
    EXPECT_EQ(Windows1251ToUtf8(ansi), c.utf8);
    EXPECT_EQ(Utf8ToWindows1251(c.utf8), ansi);
  }
}

TEST(Windows1251, EveryCyrillicLetterRoundTrips) {
  const std::string alphabet = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя";
  std::string ansi;
  // The 64 letters from А to я fill 0xC0 to 0xFF without a gap; Ё and ё lie elsewhere and are in
  // the table above. The counter is an int because an unsigned char could never pass 0xFF, and the
  // loop would not end.
  for (int byte = 0xC0; byte <= 0xFF; ++byte) ansi += static_cast<char>(byte);
  EXPECT_EQ(Windows1251ToUtf8(ansi), alphabet);
  EXPECT_EQ(Utf8ToWindows1251(alphabet), ansi);
}

TEST(Windows1251, EveryByteRoundTrips) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(Utf8ToWindows1251(Windows1251ToUtf8(all)), all);
}

TEST(Windows1251, WhatHasNoFormBecomesQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  for (const Case& c :
       {Case{"日本", "??"}, Case{"a😀b", "a?b"}, Case{"Ä", "?"},
        Case{"Ошибка: ✓", "\xCE\xF8\xE8\xE1\xEA\xE0: ?"},
        // Bytes that are no UTF-8: a lone lead byte, a lone
        // continuation byte, an overlong form, a surrogate.
        Case{"\xD0", "?"}, Case{"x\x80y", "x?y"}, Case{"\xC0\x80", "??"}, Case{"\xED\xA0\x80", "???"},
        Case{"\xD0"
             "A",
             "?A"}}) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToWindows1251(c.utf8), c.ansi);
  }
}

// A server message on Linux: a constraint's name in the connection's
// Windows-1251, a file name in UTF-8.
TEST(Utf8OrWindows1251, EachPieceInItsOwnCodePage) {
  struct Case {
    const char* name;
    std::string mixed;
    std::string utf8;
  };
  const std::string path = "/srv/Велмора/База.fdb";
  // Bytes that form valid UTF-8 are kept, others are read as Windows-1251. In "ПК" the bytes are
  // CF CA: CF would need a continuation byte from 80 to BF, so both count as Windows-1251. A lone
  // D0 at the end likewise becomes Р.
  for (const Case& c : {
           Case{"ASCII", "I/O error", "I/O error"},
           Case{"UTF-8 only", path, path},
           Case{"Windows-1251 only", Utf8ToWindows1251("ПК_ТАБЛИЦА ёлка «Ромашка»"),
                "ПК_ТАБЛИЦА ёлка «Ромашка»"},
           Case{"both", "constraint \"" + Utf8ToWindows1251("ПК_ТАБ") + "\" file \"" + path + "\"",
                "constraint \"ПК_ТАБ\" file \"" + path + "\""},
           Case{"a cut UTF-8 sequence at the end", "x\xD0", "xР"},
           Case{"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8OrWindows1251ToUtf8(c.mixed), c.utf8);
  }
}

TEST(AnsiCodePage, IsWindows1251OnWindowsAndUtf8Elsewhere) {
  const std::string message = "Невозможно запустить внешнюю программу!";
#ifdef _WIN32
  EXPECT_EQ(ToAnsiCodePage(message), Utf8ToWindows1251(message));
#else
  EXPECT_EQ(ToAnsiCodePage(message), message);
#endif
  // The message uses only characters that Windows-1251 has, so the round trip loses nothing on
  // either platform.
  EXPECT_EQ(FromAnsiCodePage(ToAnsiCodePage(message)), message);
}

}  // namespace
}  // namespace updater
