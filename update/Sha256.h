#pragma once

#include <string>
#include <string_view>

namespace updater {

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits (libgcrypt).
std::string Sha256Hex(std::string_view bytes);

// The same for bytes that arrive in pieces.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void Add(std::string_view bytes);
  // The digest of everything added; the hasher is done with afterwards.
  std::string HexDigest();

 private:
  void* context_ = nullptr;
};

}  // namespace updater
