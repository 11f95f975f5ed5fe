// Buffers that held a password are wiped before the heap gets them back,
// also the ones a growing text or parameter block leaves behind. This test
// program watches every block the heap takes back for a password.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/SecretText.h"
#include "fbclient/ParameterBlock.h"
#include "scriptexec/ConnectString.h"
#include "server/ServiceRequests.h"

namespace {

std::atomic<const std::string*> watched{nullptr};
std::atomic<int> freedWithSecret{0};

void Inspect(const void* block, std::size_t size) {
  const std::string* secret = watched.load();
  if (secret == nullptr || block == nullptr || size < secret->size()) return;
  if (memmem(block, size, secret->data(), secret->size()) != nullptr) ++freedWithSecret;
}

}  // namespace

// The heap of this program: malloc and free, with a look at every block
// before it goes back.
void* operator new(std::size_t size) {
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  if (block != nullptr) Inspect(block, malloc_usable_size(block));
  std::free(block);
}
void operator delete(void* block, std::size_t size) noexcept {
  Inspect(block, size);
  std::free(block);
}

namespace updater {
namespace {

// Long enough to live on the heap, never in a text's own small buffer.
const std::string kPassword = "Velmora-secret-password-0123456789-abcdefghij";
// The same, written in the quoted form of the connect string.
const std::string kQuotedPassword = kPassword + "; and a quote \"";

class FreedSecretsTest : public ::testing::Test {
 protected:
  FreedSecretsTest() {
    freedWithSecret = 0;
    watched = &kPassword;
  }
  ~FreedSecretsTest() override { watched = nullptr; }

  // Blocks freed with the password in them so far.
  int Leaks() const { return freedWithSecret.load(); }
};

TEST_F(FreedSecretsTest, ParameterBlocksThatGrowWipeWhatTheyOutgrow) {
  {
    fbclient::ParameterBlock dpb;
    dpb.Byte(isc_dpb_version1).String(isc_dpb_user_name, "SYSDBA").String(isc_dpb_password, kPassword);
    for (int i = 0; i < 20; ++i) dpb.String(isc_dpb_lc_ctype, "WIN1251").Number(isc_dpb_sql_dialect, 3);
  }
  {
    fbclient::ParameterBlock spb;
    BuildServiceAttachBlock(spb, "SYSDBA", kPassword);
  }
  EXPECT_EQ(Leaks(), 0);
}

TEST_F(FreedSecretsTest, ConnectStringsWrittenAndReadLeaveNoCopy) {
  for (const std::string* password : {&kPassword, &kQuotedPassword}) {
    scriptexec::ConnectParams params;
    params.database = "localhost/3051:/opt/QPX/Velmora/DB_Data/VELMORA.FDB";
    params.password = *password;
    params.userName = "SYSDBA";
    params.characterSet = "WIN1251";
    params.clientLibrary = "libfbclient.so.2";
    std::string text = scriptexec::WriteConnectString(params);
    {
      const scriptexec::ConnectStringResult read = scriptexec::ParseConnectString(text);
      ASSERT_TRUE(read.params) << read.error;
      EXPECT_TRUE(read.params->password == *password);
    }
    WipeText(text);
  }
  EXPECT_EQ(Leaks(), 0);
}

}  // namespace
}  // namespace updater
