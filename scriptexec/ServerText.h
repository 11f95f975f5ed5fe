#pragma once

// The text of a statement as the server gets it. Firebird's isql reads a
// script line by line, so a CR LF line end reaches the server as LF alone,
// also inside string literals and procedure bodies; the executor does the
// same, so that a script leaves the same database as isql leaves.

#include <string>
#include <string_view>

namespace scriptexec {

// Appends text to out with every CR LF turned into LF.
inline void AppendForServer(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t crlf = text.find("\r\n", at);
    if (crlf == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, crlf - at));
    at = crlf + 1;  // the LF is kept
  }
}

// The text itself when it holds no CR LF, else its converted copy in scratch.
inline std::string_view ForServer(std::string_view text, std::string& scratch) {
  if (text.find("\r\n") == std::string_view::npos) return text;
  scratch.clear();
  AppendForServer(scratch, text);
  return scratch;
}

}  // namespace scriptexec
