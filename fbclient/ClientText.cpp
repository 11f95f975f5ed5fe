/*
 * Picks the decoder for a server message from the platform and the connection's character set.
 */
#include "fbclient/ClientText.h"

#include <algorithm>
#include <cctype>

namespace updater::fbclient {
namespace {

// Ignores letter case, so "win1251" matches too; names of different length are unequal. The casts
// keep toupper defined for bytes above 0x7F.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

#ifdef _WIN32
constexpr bool kFileNamesInWindows1251 = true;
#else
constexpr bool kFileNamesInWindows1251 = false;
#endif

}  // namespace

std::string ServerMessageToUtf8(std::string_view message, std::string_view connectionCharacterSet) {
  if (kFileNamesInWindows1251 && SameName(connectionCharacterSet, "WIN1251")) {
    return Windows1251ToUtf8(message);
  }
  return Utf8OrWindows1251ToUtf8(message);
}

}  // namespace updater::fbclient
