/*
 * Splits a script into statements in one forward pass and tallies its comments and markers.
 * Between statements the main loop skips blanks and comments; at anything else it reads one
 * statement up to the terminator in force. A finished SET TERM changes that terminator for the
 * text that follows, so the script has to be read from its start and in order. Kinds are worked
 * out later from the first words of the stored text.
 */
#include "tests/tools/ScriptCounter.h"

#include <cctype>

namespace script_counter {
namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

std::string Upper(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// Anything that is not a word character is skipped, comment signs included, so words inside a
// leading comment would count. Statements do not begin with one, because the main loop has skipped
// it.
std::vector<std::string> LeadingWords(const std::string& text, std::size_t wanted) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size() && words.size() < wanted) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    words.push_back(Upper(text.substr(i, end - i)));
    i = end;
  }
  return words;
}

bool IsMarker(const std::string& comment) {
  // "/*" three lower-case letters, two underscores "*/"
  return comment.size() == 9 && comment.compare(0, 2, "/*") == 0 &&
         std::islower(static_cast<unsigned char>(comment[2])) &&
         std::islower(static_cast<unsigned char>(comment[3])) &&
         std::islower(static_cast<unsigned char>(comment[4])) && comment.compare(5, 4, "__*/") == 0;
}

class Counter {
 public:
  explicit Counter(const std::string& text) : t_(text) {}

  // Comments met here belong to no statement. Those inside a statement stay in its text, and
  // markers there are not counted.
  Count Run() {
    while (i_ < t_.size()) {
      if (std::isspace(static_cast<unsigned char>(t_[i_]))) {
        Advance(1);
      } else if (At("/*")) {
        const std::size_t start = i_;
        SkipBlockComment();
        if (IsMarker(t_.substr(start, i_ - start))) ++count_.markersOutsideStatements;
      } else if (At("--")) {
        SkipLineComment();
      } else {
        ReadStatement();
      }
    }
    return count_;
  }

 private:
  bool At(const std::string& what) const { return t_.compare(i_, what.size(), what) == 0; }

  void Advance(std::size_t n) {
    for (std::size_t k = 0; k < n && i_ < t_.size(); ++k, ++i_)
      if (t_[i_] == '\n') ++line_;
  }

  // A comment that is not closed runs to the end of the text.
  void SkipBlockComment() {
    const std::size_t end = t_.find("*/", i_ + 2);
    Advance(end == std::string::npos ? t_.size() - i_ : end + 2 - i_);
  }

  void SkipLineComment() {
    ++count_.lineComments;
    while (i_ < t_.size() && t_[i_] != '\n') Advance(1);
  }

  // A doubled quote stands for one quote character and does not close: 'it''s' is read as one
  // literal.
  void SkipQuoted(char quote) {
    Advance(1);
    while (i_ < t_.size()) {
      if (t_[i_] == quote) {
        if (i_ + 1 < t_.size() && t_[i_ + 1] == quote) {
          Advance(2);
          continue;
        }
        Advance(1);
        return;
      }
      Advance(1);
    }
  }

  void ReadStatement() {
    const std::size_t start = i_;
    const int startLine = line_;
    const auto first = LeadingWords(t_.substr(start, 64), 2);
    // Under another terminator the semicolons in the body end nothing, so the block needs no
    // special care. The 64 characters looked at are enough for the two leading words.
    const bool block = terminator_ == ";" && first.size() == 2 && first[0] == "EXECUTE" &&
                       first[1] == "BLOCK";
    int depth = 0;
    bool blockClosed = false;
    while (i_ < t_.size()) {
      if (At("/*")) {
        SkipBlockComment();
      } else if (At("--")) {
        SkipLineComment();
      } else if (t_[i_] == '\'' || t_[i_] == '"') {
        SkipQuoted(t_[i_]);
      } else if (IsWordChar(t_[i_])) {
        std::size_t end = i_;
        while (end < t_.size() && IsWordChar(t_[end])) ++end;
        if (block && !blockClosed) {
          const std::string word = Upper(t_.substr(i_, end - i_));
          // CASE counts as well, because it has an END of its own. BEGIN, CASE, END, END takes the
          // depth through 1, 2, 1, 0, and only the last END closes the block; without CASE the
          // first one would.
          if (word == "BEGIN" || word == "CASE") ++depth;
          if (word == "END" && --depth == 0) blockClosed = true;
        }
        Advance(end - i_);
      } else if ((!block || blockClosed) && At(terminator_)) {
        Finish(start, startLine);
        Advance(terminator_.size());
        return;
      } else {
        Advance(1);
      }
    }
    // The text ran out before a terminator. Blanks or comments after the last statement do not get
    // here, so they leave rest empty.
    count_.rest = t_.substr(start);
  }

  void Finish(std::size_t start, int startLine) {
    // Built before the switch below, so a SET TERM is stored with the terminator that ended it,
    // not with the one it sets.
    Statement s{t_.substr(start, i_ - start), terminator_, startLine};
    const auto words = LeadingWords(s.text, 2);
    if (words.size() == 2 && words[0] == "SET" && words[1] == "TERM") {
      // "SET TERM <new>" : the new terminator is the next word or symbol.
      std::size_t k = s.text.find_first_of("Tt", 3);
      // For "SET TERM ^ ;" the text is "SET TERM ^ ". The search from 3 passes the T of SET and
      // stops at 4; the next blank is at 8, the new terminator at 9, and the blank at 10 ends it.
      k = s.text.find_first_of(" \t\r\n", k);
      k = s.text.find_first_not_of(" \t\r\n", k);
      const std::size_t e = s.text.find_first_of(" \t\r\n", k);
      terminator_ = s.text.substr(k, e == std::string::npos ? std::string::npos : e - k);
    }
    count_.statements.push_back(s);
  }

  // A reference, so the text must outlive the counter; CountScript uses the counter within a
  // single expression.
  const std::string& t_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::string terminator_ = ";";
  Count count_;
};

}  // namespace

// The second word counts just for the verbs listed, so "commit work" is COMMIT, while "alter
// table" is ALTER TABLE. Text without words gives an empty kind.
std::string Statement::Kind() const {
  const auto words = LeadingWords(text, 2);
  if (words.empty()) return "";
  static const char* const twoWord[] = {"SET", "ALTER", "CREATE", "DROP", "EXECUTE", "COMMENT"};
  for (const char* w : twoWord)
    if (words[0] == w && words.size() == 2) return words[0] + " " + words[1];
  return words[0];
}

std::map<std::string, int> Count::Kinds() const {
  std::map<std::string, int> kinds;
  for (const auto& s : statements) ++kinds[s.Kind()];
  return kinds;
}

Count CountScript(const std::string& text) { return Counter(text).Run(); }

}  // namespace script_counter
