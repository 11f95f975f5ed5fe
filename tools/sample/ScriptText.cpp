/*
 * Collects a script as separate lines and turns it into the bytes of a file. The lines stay UTF-8
 * without line ends until FileBytes joins and converts them.
 */
#include "tools/sample/ScriptText.h"

#include <fstream>
#include <stdexcept>

#include "tools/sample/Cp1251.h"

namespace sample {

void ScriptText::Line(const std::string& text) {
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    // "a\nb" gives "a" and "b"; a final "\n" adds an empty line, and so does an empty text.
    lines_.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

void ScriptText::Statement(const std::string& text, int trailingBlanks) {
  Line(text + terminator_ + std::string(trailingBlanks, ' '));
}

void ScriptText::SetTerm(const std::string& next) {
  // The switch is still closed by the old terminator: going from ";" to "^" gives "SET TERM ^ ;".
  Line("SET TERM " + next + " " + terminator_);
  terminator_ = next;
}

std::string ScriptText::FileBytes() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += "\r\n";
  }
  const std::string bytes = Utf8ToCp1251(text);
  if (bytes.find('\0') != std::string::npos) throw std::logic_error("a zero byte in a generated script");
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, which flushes the buffer, so a late write error counts too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace sample
