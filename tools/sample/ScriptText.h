#pragma once

#include <string>
#include <vector>

namespace sample {

// A script being written: lines of UTF-8 text and the terminator in force.
// On output the lines end in CR LF and the text becomes Windows-1251.
class ScriptText {
 public:
  // One or more lines; "\n" inside the text starts a new line.
  void Line(const std::string& text);
  void Blank() { lines_.emplace_back(); }

  // A statement ended by the current terminator. `trailingBlanks` spaces
  // follow the terminator, as hand-edited scripts often have.
  void Statement(const std::string& text, int trailingBlanks = 0);

  // "SET TERM <next> <current>" and the switch itself.
  void SetTerm(const std::string& next);
  const std::string& Terminator() const { return terminator_; }

  // The whole script as it goes to the file.
  std::string FileBytes() const;

 private:
  std::vector<std::string> lines_;
  std::string terminator_ = ";";
};

// Writes bytes to a file, replacing it. Throws std::runtime_error on failure.
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace sample
