#pragma once

#include <map>
#include <string>
#include <vector>

// A small statement counter for isql-style scripts, written apart from the
// generator so that the tests do not take its word for what it wrote.
namespace script_counter {

struct Statement {
  std::string text;          // as written, without the terminator
  std::string terminator;    // the terminator that ended it
  int line = 0;              // where it starts, from 1
  std::string Kind() const;  // "INSERT", "ALTER PROCEDURE", "SET TERM", ...
};

struct Count {
  std::vector<Statement> statements;
  int lineComments = 0;
  int markersOutsideStatements = 0;  // the "/*xxx__*/" comments between statements
  std::string rest;                  // text after the last terminator
  std::map<std::string, int> Kinds() const;
};

// Splits by the rules isql and the package's script library share:
// terminator switches, block and line comments, quoted literals and names,
// and an EXECUTE BLOCK under ";" taken to the END of its outermost BEGIN.
Count CountScript(const std::string& text);

}  // namespace script_counter
