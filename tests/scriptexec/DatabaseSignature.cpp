/*
 * Boils a database down to a text that can be compared for equality before and after a run.
 * Signature sends its queries through the TestDatabase in a fixed order: the version, hash sums
 * over the system tables, a row count and hash sum for each user table, and the generator values.
 * Words splits the name lists that come back, while SameLineBreaks and HashSum build SQL, so the
 * hashing happens on the server. Sums do not depend on row order and the names are sorted, so the
 * order in which the server returns things does not show.
 */
#include "tests/scriptexec/DatabaseSignature.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace scriptexec::testing {
namespace {

// The blank-separated words of a text, sorted.
std::vector<std::string> Words(const std::string& text) {
  // Reading stops at any whitespace, so a name must not contain blanks. An empty text gives an
  // empty list, and the loops over it do nothing.
  std::istringstream in(text);
  std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                 std::istream_iterator<std::string>()};
  std::sort(words.begin(), words.end());
  return words;
}

// An SQL expression for a text with every CR LF turned into LF. The
// executor sends literals with their line breaks as written, isql sends
// them as LF: that is the one known difference, and it is left out here.
std::string SameLineBreaks(const std::string& text) {
  // The argument goes into the SQL unquoted, so it must be an expression such as a column name.
  // NULL stays NULL here; callers wrap the result in coalesce where that matters.
  return "replace(" + text + ", ascii_char(13) || ascii_char(10), ascii_char(10))";
}

// The sum of the hashes of an expression over the rows of a query, as
// text: large values (compiled bodies, descriptions, blobs) compared by
// hash.
std::string HashSum(const std::string& expression, const std::string& from) {
  // mod keeps each term below 1000000007 in size, which leaves the sum room for many rows. The sum
  // over no rows is NULL, and coalesce makes it 0. A row whose expression is NULL would drop out
  // of the sum unnoticed, so the expressions passed in replace NULL parts first.
  return "select cast(coalesce(sum(mod(hash(" + expression + "), 1000000007)), 0) as varchar(30)) from " +
         from;
}

}  // namespace

std::string Signature(TestDatabase& db) {
  std::ostringstream out;
  out << db.Query("select VERSIO || '.' || SUB_VERSIO || '.' || RELEASE_ || '.' || BUILD from ATTRS")
      << "\n";
  // Joining NULL to a text gives NULL in SQL, which would lose the whole row. The marker also
  // keeps a missing description apart from an empty one.
  const std::string description = "coalesce(" + SameLineBreaks("rdb$description") + ", '<none>')";
  // Each inner query names its joined text n, so that HashSum can hash it like a column. Source
  // texts have their line breaks evened out, while compiled bodies are hashed as they are. Rights
  // of SYSDBA and of users starting with RDB$ are left out, and check constraints are merely
  // counted.
  const std::string structure[] = {
      HashSum("n",
              "(select trim(rdb$relation_name) || '.' || trim(rdb$field_name) || ':' || "
              "rdb$field_position || ':' || coalesce(rdb$null_flag, 0) || ':' || " +
                  description + " as n from rdb$relation_fields where rdb$system_flag = 0)"),
      HashSum("n", "(select trim(rdb$relation_name) || ':' || " + description +
                       " as n from rdb$relations where rdb$system_flag = 0)"),
      HashSum("n", "(select trim(rdb$procedure_name) || ':' || coalesce(" +
                       SameLineBreaks("rdb$procedure_source") + ", '<none>') || ':' || " +
                       "coalesce(hash(rdb$procedure_blr), 0) || ':' || " + description +
                       " as n from rdb$procedures)"),
      HashSum("n",
              "(select trim(rdb$procedure_name) || '.' || trim(rdb$parameter_name) || ':' || "
              "rdb$parameter_type || ':' || rdb$parameter_number || ':' || " +
                  description + " as n from rdb$procedure_parameters)"),
      HashSum("n",
              "(select trim(rdb$trigger_name) || ':' || coalesce(rdb$trigger_inactive, 0) || "
              "':' || coalesce(" +
                  SameLineBreaks("rdb$trigger_source") + ", '<none>') || ':' || " +
                  "coalesce(hash(rdb$trigger_blr), 0) || ':' || " + description +
                  " as n from rdb$triggers where coalesce(rdb$system_flag, 0) = 0)"),
      HashSum("n",
              "(select trim(rdb$user) || ':' || trim(rdb$privilege) || ':' || "
              "trim(rdb$relation_name) as n from rdb$user_privileges "
              "where rdb$user not starting with 'RDB$' and rdb$user <> 'SYSDBA')"),
      "select cast(count(*) as varchar(10)) from rdb$relation_constraints where rdb$constraint_type = "
      "'CHECK'",
  };
  // One line per query, so a differing line tells which part of the structure changed.
  for (const std::string& query : structure) out << db.Query(query) << "\n";

  // A NULL rdb$view_blr picks real tables and leaves views out. The joined names must fit the 8000
  // characters of the cast.
  for (const std::string& table :
       Words(db.Query("select cast(list(trim(rdb$relation_name), ' ') as varchar(8000)) from rdb$relations "
                      "where rdb$system_flag = 0 and rdb$view_blr is null"))) {
    // name:type:subtype of every column, in column order.
    std::istringstream columns(db.Query(
        "select cast(list(n, ' ') as varchar(8000)) from (select trim(rf.rdb$field_name) || ':' || "
        "f.rdb$field_type || ':' || coalesce(f.rdb$field_sub_type, 0) as n "
        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "where rf.rdb$relation_name = '" +
        table + "' order by rf.rdb$field_position)"));
    // Starting from an empty SQL literal lets each column be added in the same way, with a
    // separator in front.
    std::string row = "''";
    for (std::string column; columns >> column;) {
      // The name ends at the first colon and the rest is the kind: "NAME:37:0" gives NAME and
      // "37:0".
      const std::string name = column.substr(0, column.find(':'));
      const std::string kind = column.substr(column.find(':') + 1);
      std::string value = SameLineBreaks("cast(" + name + " as varchar(8000))");
      // 261 is the blob type and subtype 1 is text. Blobs are hashed because they may be longer
      // than the cast allows. Line breaks are evened out in text blobs but not in the others,
      // where the same two bytes may be data.
      if (kind == "261:1") value = "hash(" + SameLineBreaks(name) + ")";
      if (kind.rfind("261:", 0) == 0 && kind != "261:1") value = "hash(" + name + ")";
      // The bar keeps "a", "bc" apart from "ab", "c", and the marker keeps a NULL from turning the
      // whole row into NULL.
      row += " || '|' || coalesce(" + value + ", '<null>')";
    }
    out << table << ": "
        << db.Query("select cast(count(*) as varchar(10)) || ' ' || cast(coalesce(sum(mod(hash(" + row +
                    "), 1000000007)), 0) as varchar(30)) from " + table)
        << "\n";
  }
  for (const std::string& generator : Words(
           db.Query("select cast(list(trim(rdb$generator_name), ' ') as varchar(8000)) from rdb$generators "
                    "where coalesce(rdb$system_flag, 0) = 0"))) {
    // A step of 0 reads the generator without moving it. Any other step would change the database,
    // and two signatures taken in a row would differ.
    out << generator << " = "
        << db.Query("select cast(gen_id(" + generator + ", 0) as varchar(20)) from rdb$database") << "\n";
  }
  return out.str();
}

}  // namespace scriptexec::testing
