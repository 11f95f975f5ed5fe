#pragma once

#include <string>

#include "core/Errors.h"
#include "fbclient/FbApi.h"

namespace updater::fbclient {

// A status vector for one client call.
using StatusVector = ISC_STATUS_ARRAY;

// True when the vector reports an error (warnings alone are not errors).
bool HasError(const ISC_STATUS* status);

// The first error code of the vector (isc_xxx), 0 when there is none.
ISC_STATUS ErrorCode(const ISC_STATUS* status);

// The server's messages, one per line, joined by CR LF, with a final full
// stop removed: the text the operator sees for a database error.
std::string StatusText(const FbApi& api, const ISC_STATUS* status);

// A database error: the server's text and its first error code.
class DatabaseError : public GeneralError {
 public:
  DatabaseError(const std::string& message, ISC_STATUS code) : GeneralError(message), code_(code) {}
  ISC_STATUS Code() const { return code_; }

 private:
  ISC_STATUS code_;
};

// Raises DatabaseError with the vector's text when it reports an error.
void RaiseOnError(const FbApi& api, const ISC_STATUS* status);

}  // namespace updater::fbclient
