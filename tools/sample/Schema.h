#pragma once

#include <string>
#include <vector>

namespace sample {

// How the sample data fills a column.
enum class Fill {
  Key,     // the row's own key
  Ref,     // a key of the referenced table
  Parent,  // a key of an earlier row of the same table, or null
  Person,  // "Фамилия Имя Отчество"
  LastName,
  FirstName,
  MiddleName,
  Company,
  City,
  Address,
  Goods,
  Material,
  Post,
  Department,
  Section,
  ClassName,
  Note,  // a sentence, sometimes with quotes, semicolons or "--" inside
  Phone,
  Inn,
  Kpp,
  Article,  // an article or designation code
  Number,   // a document or contract number
  Integer,  // in [low, high]
  Money,    // in [low, high] with kopecks
  Measure,  // in [low, high] with three decimals
  Date,
  Timestamp,
  Flag,     // 0 or 1
  Constant  // the text of `low` as a number
};

struct Column {
  std::string name;
  std::string type;  // the SQL type with NOT NULL or DEFAULT where needed
  Fill fill = Fill::Integer;
  std::string refTable;  // for Fill::Ref
  bool indexed = false;  // gets a secondary index of its own
  long long low = 0;
  long long high = 0;
};

// A table of the application database. The first column is the key.
struct Table {
  std::string name;
  std::string description;  // Russian, for COMMENT ON TABLE
  std::vector<Column> columns;
  std::string generator;                   // empty when the keys come from the data only
  long long firstKey = 1;                  // keys of the 7.x rows are firstKey, firstKey + 1, ...
  int rows = 0;                            // rows in the 7.x database
  std::vector<std::string> uniqueColumns;  // a unique constraint over these
  std::vector<std::string> descendingIndexColumns;

  const Column& Key() const { return columns.front(); }
  const Column& ColumnNamed(const std::string& name) const;
};

// The tables of the Velmora 7.x database, in creation order (a table comes
// after the tables it references).
const std::vector<Table>& VelmoraTables();
const Table& TableNamed(const std::string& name);

// The names of the constraints and indexes the 7.x database holds.
std::string PrimaryKeyName(const Table& table);
std::string ForeignKeyName(const Table& table, const Column& column);
std::string UniqueName(const Table& table);
std::string IndexName(const Table& table, const Column& column);
std::string DescendingIndexName(const Table& table, const std::string& column);

// Every index of the 7.x database (constraint indexes included), sorted by name.
std::vector<std::string> AllIndexNames();

// Firebird 3 identifiers are at most 31 bytes; a longer generated name is a
// fault in the generator.
const std::string& CheckedIdentifier(const std::string& name);

}  // namespace sample
