#pragma once

// A data-heavy update script, always the same bytes: two tables made by DDL,
// then about 25,000 statements, mostly inserts and updates whose values
// vary from row to row (Cyrillic names and notes of varying length, prices,
// quantities, NULLs now and then), with some updates that compute their
// value, deletes, an index created halfway and commits between the
// stretches. Windows-1251, CR LF, for an empty WIN1251 database.

#include <string>

namespace bench {

struct DataScript {
  std::string text;
  int statements = 0;
};

DataScript MakeDataScript();

// A query whose one value sums up what the script left in the tables, for
// comparing two databases it ran on.
std::string DataScriptChecksumQuery();

}  // namespace bench
