/*
 * Converts text between UTF-8 and Windows-1251 one character at a time, using a table for the
 * bytes 0x80..0xBF and arithmetic for the rest. Towards UTF-8, CodePointOf finds the code point
 * and AppendUtf8 writes it; the other way, DecodeUtf8 reads a sequence and ByteOf finds its byte.
 * The loops over UTF-8 input end because DecodeUtf8 moves past at least one byte even when it
 * fails. No state is kept between calls.
 */
#include "core/Text.h"

#include <array>
#include <cstdint>

namespace updater {
namespace {

// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are А..я in order.
constexpr std::array<char32_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

constexpr char32_t kCyrillicCapitalA = 0x0410;
constexpr char32_t kCyrillicSmallYa = 0x044F;
constexpr char kUnmappable = '?';

char32_t CodePointOf(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte < 0xC0) return kHighHalf[byte - 0x80];
  return kCyrillicCapitalA + (byte - 0xC0);
}


// The Windows-1251 byte of a code point, or the unmappable mark.
char ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= kCyrillicCapitalA && c <= kCyrillicSmallYa) {
    return static_cast<char>(0xC0 + (c - kCyrillicCapitalA));
  }
  // A reverse lookup, from value to index: U+2116 stands at index 0x39, so its byte is 0xB9. The
  // letters Ё and ё lie outside the run А..я and are found here too.
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == c) return static_cast<char>(0x80 + i);
  }
  return kUnmappable;
}

// Decodes one UTF-8 sequence at text[at]; advances at. Returns false for a
// malformed sequence (then at has moved past its first byte only).
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  int continuation = 0;
  // The smallest code point that needs a sequence of this length. A smaller result is an overlong
  // form, such as C0 80 for U+0000, and is refused below.
  char32_t minimum = 0;
  if (lead < 0x80) {
    c = lead;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    c = lead & 0x1F;
    continuation = 1;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    c = lead & 0x0F;
    continuation = 2;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    c = lead & 0x07;
    continuation = 3;
    minimum = 0x10000;
  } else {
    return false;
  }
  // Each failure from here on puts at back to this point, so the bytes after the lead are tried
  // again as starts of their own; a lead byte followed by plain ASCII costs only itself.
  const std::size_t start = at;
  for (int i = 0; i < continuation; ++i) {
    if (at >= text.size()) return (at = start, false);
    const auto next = static_cast<unsigned char>(text[at]);
    if ((next & 0xC0) != 0x80) return (at = start, false);
    // Each continuation byte adds six bits: E2 84 96 gives 0x2, then 0x84, then 0x2116.
    c = (c << 6) | (next & 0x3F);
    ++at;
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return (at = start, false);
  return true;
}

}  // namespace

std::string Windows1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char byte : text) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(byte)));
  return out;
}

std::string Utf8OrWindows1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    char32_t c = 0;
    if (DecodeUtf8(text, at, c)) {
      // The bytes are copied rather than encoded again, so a four-byte sequence passes through
      // whole although AppendUtf8 writes three bytes at most.
      out.append(text.substr(start, at - start));
    } else {
      AppendUtf8(out, CodePointOf(static_cast<unsigned char>(text[start])));
    }
  }
  return out;
}

std::string Utf8ToWindows1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    out += DecodeUtf8(text, at, c) ? ByteOf(c) : kUnmappable;
  }
  return out;
}

#ifdef _WIN32
std::string ToAnsiCodePage(std::string_view utf8) { return Utf8ToWindows1251(utf8); }
std::string FromAnsiCodePage(std::string_view ansi) { return Windows1251ToUtf8(ansi); }
#else
std::string ToAnsiCodePage(std::string_view utf8) { return std::string(utf8); }
std::string FromAnsiCodePage(std::string_view ansi) { return std::string(ansi); }
#endif

std::string UpperLatin(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Bytes of multi-byte UTF-8 characters are 0x80 or above and never fall in this range, so
    // UTF-8 text stays well-formed.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes carry 5 + 6 bits: U+0416 becomes D0 (0xC0 | 0x10) and 96 (0x80 | 0x16).
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // The program's texts (Russian, Latin) lie in the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace updater
