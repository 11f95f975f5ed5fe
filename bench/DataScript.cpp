/*
 * Builds a large SQL script in memory from the draws of one generator with a constant seed. The
 * helpers share that generator by reference, so adding, removing or reordering a draw changes the
 * rest of the script. Statements are gathered as UTF-8 and counted; line ends and code page change
 * only at the end. The checksum query names the same tables and columns and must change with them.
 */
#include "bench/DataScript.h"

#include <cstdint>
#include <vector>

#include "core/Text.h"

namespace bench {
namespace {

constexpr int kStatements = 25000;
constexpr int kCommitEvery = 4000;

// A fixed sequence, the same on every machine (the standard library's
// distributions are not).
class Random {
 public:
  // A linear congruential step; the unsigned state wraps modulo 2^64. The shift keeps the upper 31
  // bits, because the low bits of such a generator repeat in short cycles.
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Gives 0 to limit - 1; limit is the divisor and must be above zero.
  int Below(int limit) { return static_cast<int>(Next() % static_cast<std::uint32_t>(limit)); }
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  std::uint64_t state_ = 20261216;
};

// The words go between SQL quotes as they are, so an apostrophe must already be doubled here.
const std::vector<std::string> kWords = {
    "Болт",         "гайка",    "шайба",    "кронштейн",   "уголок",  "профиль",  "лист",
    "оцинкованный", "стальной", "латунный", "d''Артаньян", "Ёлочный", "крепёж",   "набор",
    "поставщик",    "Норвик",   "склад",    "№",           "«Север»", "комплект", "арт."};

std::string Words(Random& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kWords[static_cast<std::size_t>(random.Below(static_cast<int>(kWords.size())))];
  }
  return text;
}

// The whole part stays below the given bound, and the fraction is drawn digit by digit, which
// keeps its leading zeros: 100000 and 2 give 0.00 to 99999.99.
std::string Decimal(Random& random, int whole, int scale) {
  std::string digits = std::to_string(random.Below(whole));
  std::string fraction;
  for (int i = 0; i < scale; ++i) fraction += static_cast<char>('0' + random.Below(10));
  return digits + "." + fraction;
}

class Writer {
 public:
  std::string text;
  int statements = 0;

  void Add(const std::string& statement) {
    text += statement;
    text += ";\n";
    ++statements;
  }
};

}  // namespace

DataScript MakeDataScript() {
  Random random;
  Writer out;
  out.Add(
      "CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(120) NOT NULL, "
      "PRICE NUMERIC(15, 2), QTY INTEGER, NOTE VARCHAR(400), GROUP_ID INTEGER)");
  out.Add(
      "CREATE TABLE MOVES (ID INTEGER NOT NULL PRIMARY KEY, GOOD_ID INTEGER NOT NULL, "
      "AMOUNT NUMERIC(15, 3), KIND CHAR(1), COMMENT VARCHAR(200))");
  int goods = 0;
  int moves = 0;
  bool indexed = false;
  int sinceCommit = 0;
  // Only goods are inserted until there are 200, so the later draws of 1 + Below(goods) have a
  // limit above zero. Goods are not deleted, so each such ID exists.
  while (out.statements < kStatements) {
    // Stretches of one kind, as an update script has them, of varying length.
    const int kind = goods < 200 ? 0 : random.Below(10);
    const int stretch = 1 + random.Below(kind <= 3 ? 120 : 40);
    for (int i = 0; i < stretch && out.statements < kStatements; ++i) {
      switch (kind) {
        case 0:
        case 1:
        case 2: {
          ++goods;
          const std::string note = random.OneIn(5) ? "NULL"
                                                   : "'" + Words(random, 2 + random.Below(12)) + "'";
          out.Add("INSERT INTO GOODS (ID, NAME, PRICE, QTY, NOTE, GROUP_ID) VALUES (" +
                  std::to_string(goods) + ", '" + Words(random, 1 + random.Below(5)) + "', " +
                  Decimal(random, 100000, 2) + ", " + std::to_string(random.Below(1000)) + ", " + note +
                  ", " + std::to_string(random.Below(40)) + ")");
          break;
        }
        case 3: {
          ++moves;
          out.Add("INSERT INTO MOVES (ID, GOOD_ID, AMOUNT, KIND, COMMENT) VALUES (" +
                  std::to_string(moves) + ", " + std::to_string(1 + random.Below(goods)) + ", " +
                  (random.OneIn(3) ? "-" : "") + Decimal(random, 1000, 3) + ", '" +
                  (random.OneIn(2) ? "П" : "Р") + "', '" + Words(random, 1 + random.Below(6)) + "')");
          break;
        }
        case 4:
        case 5:
          out.Add("UPDATE GOODS SET PRICE = " + Decimal(random, 100000, 2) +
                  ", QTY = " + std::to_string(random.Below(1000)) +
                  " WHERE ID = " + std::to_string(1 + random.Below(goods)));
          break;
        case 6:
          out.Add("UPDATE GOODS SET NOTE = '" + Words(random, 1 + random.Below(20)) +
                  "' WHERE ID = " + std::to_string(1 + random.Below(goods)));
          break;
        case 7:
          out.Add("UPDATE GOODS SET QTY = QTY + " + std::to_string(1 + random.Below(50)) +
                  " WHERE ID = " + std::to_string(1 + random.Below(goods)));
          break;
        // The limit moves + 1 is above zero even before the first move. The ID may match no row,
        // as 1 does while moves is 0.
        case 8:
          out.Add("UPDATE MOVES SET AMOUNT = " + Decimal(random, 1000, 3) + ", COMMENT = '" +
                  Words(random, 2) + "' WHERE ID = " + std::to_string(1 + random.Below(moves + 1)));
          break;
        default:
          out.Add("DELETE FROM MOVES WHERE ID = " + std::to_string(1 + random.Below(moves + 1)));
          break;
      }
      // A COMMIT raises out.statements but not sinceCommit, so one added here can take the total
      // past kStatements.
      if (++sinceCommit == kCommitEvery) {
        out.Add("COMMIT");
        sinceCommit = 0;
      }
    }
    if (!indexed && out.statements > kStatements / 2) {
      // A table the open work has used cannot take an index.
      out.Add("COMMIT");
      sinceCommit = 0;
      out.Add("CREATE INDEX MOVES_GOOD ON MOVES (GOOD_ID)");
      indexed = true;
    }
  }
  out.Add("COMMIT");
  std::string crlf;
  // Each statement ends in one line feed and holds none inside, so one extra byte per statement is
  // the exact size.
  crlf.reserve(out.text.size() + out.statements);
  for (const char c : out.text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return {updater::Utf8ToWindows1251(crlf), out.statements};
}

// Sums do not depend on row order. A NULL note counts as -1, an empty one as 0; it becomes ''
// before hashing, because concatenation with NULL gives NULL, which sum skips.
std::string DataScriptChecksumQuery() {
  return "select (select count(*) || ':' || sum(PRICE) || ':' || sum(QTY) || ':' || "
         "sum(coalesce(octet_length(NOTE), -1)) || ':' || sum(mod(hash(NAME || coalesce(NOTE, '')), "
         "1000003)) from GOODS) || '/' || (select count(*) || ':' || sum(AMOUNT) || ':' || "
         "sum(mod(hash(KIND || COMMENT), 1000003)) from MOVES) from RDB$DATABASE";
}

}  // namespace bench
