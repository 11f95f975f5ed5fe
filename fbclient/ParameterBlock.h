#pragma once

#include <cstdint>
#include <string>

namespace updater::fbclient {

// A database or service parameter block: tag bytes followed by values, with
// lengths and integers in the little-endian byte order the client expects.
// Blocks carry passwords: the bytes are wiped when the block goes, and
// every buffer the block outgrows is wiped before it is freed.
class ParameterBlock {
 public:
  ParameterBlock() = default;
  ~ParameterBlock();
  ParameterBlock(const ParameterBlock&) = delete;
  ParameterBlock& operator=(const ParameterBlock&) = delete;

  // A bare byte: a version tag, an action, a flag item.
  ParameterBlock& Byte(std::uint8_t tag);
  // Tag, one length byte, text. Raises GeneralError above 255 bytes.
  ParameterBlock& String(std::uint8_t tag, const std::string& text);
  // Tag, two length bytes, text (services' request items). Raises
  // GeneralError above 65535 bytes.
  ParameterBlock& String2(std::uint8_t tag, const std::string& text);
  // Tag and a four-byte integer (services' request items).
  ParameterBlock& Int32(std::uint8_t tag, std::uint32_t value);
  // Tag, length byte 4, four-byte integer (DPB numeric items).
  ParameterBlock& Number(std::uint8_t tag, std::uint32_t value);

  const char* Data() const { return bytes_.data(); }
  // The length the client calls take. Raises GeneralError for a block
  // too long for them, rather than sending a cut one.
  unsigned short Length() const;
  const std::string& Bytes() const { return bytes_; }

 private:
  void PutInt(std::uint32_t value, int width);
  std::string bytes_;
};

}  // namespace updater::fbclient
