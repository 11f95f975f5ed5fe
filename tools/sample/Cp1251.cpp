/*
 * Converts UTF-8 text to Windows-1251 one character at a time: DecodeNext takes a code point from
 * the text and moves the position past it, and ToCp1251 maps it to one byte or throws. For
 * example, the bytes D0 96 decode to 0x416, which becomes 0xC0 + 6 = 0xC6.
 */
#include "tools/sample/Cp1251.h"

#include <stdexcept>

namespace sample {
namespace {

char32_t DecodeNext(const std::string& text, std::size_t& pos) {
  // at() checks the range, so a sequence cut off by the end of the text throws std::out_of_range.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text.at(i)); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0F;
  } else {
    // Four-byte sequences and stray continuation bytes end up here.
    throw std::invalid_argument("unsupported UTF-8 sequence in sample text");
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) throw std::invalid_argument("broken UTF-8 sequence in sample text");
    code = (code << 6) | (next & 0x3F);
  }
  pos += extra + 1;
  return code;
}

char ToCp1251(char32_t code) {
  if (code < 0x80) return static_cast<char>(code);
  // These 64 letters stand in the same order in both sets, so one offset serves; Ё and ё lie
  // outside the run and need their own cases.
  if (code >= 0x0410 && code <= 0x044F) return static_cast<char>(0xC0 + (code - 0x0410));
  switch (code) {
    case 0x0401: return static_cast<char>(0xA8);  // Ё
    case 0x0451: return static_cast<char>(0xB8);  // ё
    case 0x2116: return static_cast<char>(0xB9);  // №
    case 0x00AB: return static_cast<char>(0xAB);  // «
    case 0x00BB: return static_cast<char>(0xBB);  // »
    case 0x2013: return static_cast<char>(0x96);  // –
    case 0x2014: return static_cast<char>(0x97);  // —
    case 0x00B0: return static_cast<char>(0xB0);  // °
  }
  throw std::invalid_argument("character outside Windows-1251 in sample text");
}

}  // namespace

std::string Utf8ToCp1251(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) out += ToCp1251(DecodeNext(utf8, pos));
  return out;
}

}  // namespace sample
