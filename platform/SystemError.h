#pragma once

#include <string>

namespace updater::platform {

// Why a call of the operating system failed, in the cases an operator acts
// on differently: free some space, get the rights, look for the file, close
// the program that holds it.
enum class ErrorKind { NoSpace, AccessDenied, NotFound, HeldByOtherProgram, Other };

struct SystemError {
  ErrorKind kind = ErrorKind::Other;
  std::string text;  // the system's own words for it (UTF-8)
};

}  // namespace updater::platform
