/*
 * Builds a tagged byte block by appending to one string, so the order of the calls is the order of
 * the bytes. Each item method returns the block for chaining. A text's size is checked before its
 * tag is written, while the size of the whole block is checked in Length alone.
 */
#include "fbclient/ParameterBlock.h"

#include "core/Errors.h"
#include "core/SecretText.h"

namespace updater::fbclient {

ParameterBlock::~ParameterBlock() { WipeText(bytes_); }

void ParameterBlock::PutInt(std::uint32_t value, int width) {
  // Lowest byte first: 0x0102 at width 2 gives 02 01. Callers pass widths 1, 2 or 4; above 4 the
  // shift would reach 32 bits, which is undefined.
  for (int i = 0; i < width; ++i) AppendWiping(bytes_, static_cast<char>((value >> (8 * i)) & 0xFF));
}

unsigned short ParameterBlock::Length() const {
  // 32767 bytes pass; 32768 throws, although unsigned short could hold it.
  if (bytes_.size() > 0x7FFF) {
    throw GeneralError("Слишком длинный блок параметров (" + std::to_string(bytes_.size()) + " байт).");
  }
  return static_cast<unsigned short>(bytes_.size());
}

ParameterBlock& ParameterBlock::Byte(std::uint8_t tag) {
  AppendWiping(bytes_, static_cast<char>(tag));
  return *this;
}

ParameterBlock& ParameterBlock::String(std::uint8_t tag, const std::string& text) {
  // Checked before Byte, so a refused text leaves the block unchanged.
  if (text.size() > 0xFF) {
    throw GeneralError("Слишком длинное значение параметра подключения (" + std::to_string(text.size()) +
                       " байт, допустимо не более 255).");
  }
  Byte(tag);
  PutInt(static_cast<std::uint32_t>(text.size()), 1);
  AppendWiping(bytes_, text);
  return *this;
}

ParameterBlock& ParameterBlock::String2(std::uint8_t tag, const std::string& text) {
  if (text.size() > 0xFFFF) {
    throw GeneralError("Слишком длинное значение параметра запроса (" + std::to_string(text.size()) +
                       " байт, допустимо не более 65535).");
  }
  Byte(tag);
  PutInt(static_cast<std::uint32_t>(text.size()), 2);
  AppendWiping(bytes_, text);
  return *this;
}

ParameterBlock& ParameterBlock::Int32(std::uint8_t tag, std::uint32_t value) {
  Byte(tag);
  PutInt(value, 4);
  return *this;
}

ParameterBlock& ParameterBlock::Number(std::uint8_t tag, std::uint32_t value) {
  Byte(tag);
  PutInt(4, 1);
  PutInt(value, 4);
  return *this;
}

}  // namespace updater::fbclient
