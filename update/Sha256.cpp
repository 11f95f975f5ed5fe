/*
 * Computes SHA-256 through libgcrypt, over one buffer or piece by piece; both ways pass through
 * InitialiseOnce first and HexOf last, so the same bytes give the same text however they were
 * split.
 */
#include "update/Sha256.h"

#include <gcrypt.h>

#include <new>

namespace updater {
namespace {

// libgcrypt wants its version check before the first use; the hash needs no
// secure memory.
void InitialiseOnce() {
  static const bool initialised = [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  (void)initialised;
}


std::string HexOf(const unsigned char* digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (int i = 0; i < 32; ++i) {
    // The high half of the byte comes first: 0xA7 gives "a", then "7".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  InitialiseOnce();
  unsigned char digest[32];
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest, bytes.data(), bytes.size());
  return HexOf(digest);
}

Sha256Hasher::Sha256Hasher() {
  InitialiseOnce();
  gcry_md_hd_t handle = nullptr;
  if (gcry_md_open(&handle, GCRY_MD_SHA256, 0) != 0) throw std::bad_alloc();
  context_ = handle;
}

Sha256Hasher::~Sha256Hasher() { gcry_md_close(static_cast<gcry_md_hd_t>(context_)); }

void Sha256Hasher::Add(std::string_view bytes) {
  gcry_md_write(static_cast<gcry_md_hd_t>(context_), bytes.data(), bytes.size());
}

std::string Sha256Hasher::HexDigest() {
  // Reading finalises the hash, and the digest it returns lies in the context's own memory, so it
  // is turned into text while the handle is still open.
  return HexOf(gcry_md_read(static_cast<gcry_md_hd_t>(context_), GCRY_MD_SHA256));
}

}  // namespace updater
