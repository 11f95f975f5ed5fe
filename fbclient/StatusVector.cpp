/*
 * Turns a client call's status vector into a yes or no, a code, a text or an exception, with
 * HasError deciding for both ErrorCode and RaiseOnError.
 */
#include "fbclient/StatusVector.h"

#include <array>

namespace updater::fbclient {

bool HasError(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

ISC_STATUS ErrorCode(const ISC_STATUS* status) { return HasError(status) ? status[1] : 0; }

std::string StatusText(const FbApi& api, const ISC_STATUS* status) {
  std::string text;
  std::array<ISC_SCHAR, 1024> line{};
  const ISC_STATUS* cursor = status;
  // Each call moves cursor past the message it read; zero ends the loop.
  while (api.fb_interpret(line.data(), static_cast<unsigned>(line.size()), &cursor) > 0) {
    if (!text.empty()) text += "\r\n";
    text += line.data();
  }
  // Drops one stop only: "a.." becomes "a.".
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

void RaiseOnError(const FbApi& api, const ISC_STATUS* status) {
  if (HasError(status)) throw DatabaseError(StatusText(api, status), ErrorCode(status));
}

}  // namespace updater::fbclient
