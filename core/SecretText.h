#pragma once

// Texts that hold a password: a buffer that held one is overwritten before
// it goes back to the heap, also when the text grows into a larger buffer.
// A plain append would leave the old buffer, password and all, in freed
// memory for the next allocation to find.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace updater {

// Overwrites the bytes of a text, then empties it. volatile keeps the
// compiler from dropping stores to memory about to be released.
inline void WipeText(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

// Makes room for extra more bytes without letting the old buffer go
// unwiped.
inline void ReserveWiping(std::string& text, std::size_t extra) {
  const std::size_t needed = text.size() + extra;
  if (needed <= text.capacity()) return;
  std::string larger;
  larger.reserve(std::max(needed, 2 * text.capacity()));
  larger.append(text);
  WipeText(text);
  text.swap(larger);
}

inline void AppendWiping(std::string& text, std::string_view piece) {
  ReserveWiping(text, piece.size());
  text.append(piece);
}

inline void AppendWiping(std::string& text, char c) {
  ReserveWiping(text, 1);
  text.push_back(c);
}

// A text that wipes itself when it goes: for copies of a password made on
// the way to the client library.
class SecretText {
 public:
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  ~SecretText() { WipeText(text_); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace updater
