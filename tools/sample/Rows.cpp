/*
 * Generates INSERT and UPDATE statements filled with plausible random data, driven by the fill
 * kind of each column. Insert and Update walk the columns and ask Value for one SQL literal at a
 * time, ready quoted where it is text. Three pieces of state link the values: the random source,
 * the pools of existing keys that references draw from, and the sex chosen for the current person.
 * Referenced tables therefore need keys in their pools first, and a last name must be produced
 * before the first and middle names that go with it.
 */
#include "tools/sample/Rows.h"

#include <cstdio>
#include <stdexcept>

#include "tools/sample/Vocabulary.h"

namespace sample {
namespace {

// Pads with zeros on the left; a number longer than the width is kept whole. Expects no negative
// numbers, since the zeros would go before the sign.
std::string Padded(long long number, int width) {
  std::string text = std::to_string(number);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Writes a scaled integer as a decimal without floating point, so no rounding occurs. 1205 with 2
// digits gives 12.05; the padding keeps the zero. Any digits value other than 2 is divided by
// 1000. The number must not be negative.
std::string Fraction(long long scaled, int digits) {
  std::string whole = std::to_string(scaled / (digits == 2 ? 100 : 1000));
  return whole + "." + Padded(scaled % (digits == 2 ? 100 : 1000), digits);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Adds the feminine ending to the listed surname endings and leaves other surnames unchanged.
std::string FemaleLastName(const std::string& male) {
  for (const char* tail : {"ов", "ев", "ёв", "ин"})
    if (EndsWith(male, tail)) return male + "а";
  return male;
}

// Reads the first number in the parentheses: 20 for VARCHAR(20) NOT NULL, as stoi stops at the
// bracket. A type without a length gives 0.
int LengthOf(const Column& column) {
  const auto open = column.type.find('(');
  return open == std::string::npos ? 0 : std::stoi(column.type.substr(open + 1));
}

}  // namespace

// Makes an SQL string literal, doubling single quotes inside. Going byte by byte is fine for
// UTF-8, where a quote byte never occurs within a longer character.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Throws instead of inventing a key, so filling tables in the wrong order shows up at once and not
// as a foreign key error in the database.
long long RowMaker::AnyKeyOf(const std::string& table) {
  const auto found = pools_.find(table);
  if (found == pools_.end() || found->second.empty())
    throw std::logic_error("no keys of " + table + " to reference");
  return random_.Pick(found->second);
}

std::string RowMaker::Value(const Table& table, const Column& column, long long key) {
  auto& r = random_;
  switch (column.fill) {
    case Fill::Key: return std::to_string(key);
    case Fill::Ref:
      // The NOT NULL test comes first, so a mandatory column never becomes NULL.
      if (column.type.find("NOT NULL") == std::string::npos && r.Chance(5)) return "NULL";
      return std::to_string(AnyKeyOf(column.refTable));
    case Fill::Parent: {
      // The first rows are the roots; later ones hang under an earlier row.
      if (key < table.firstKey + 3 || r.Chance(30)) return "NULL";
      const auto found = pools_.find(table.name);
      // Picks a smaller key than the row's own, which rules out cycles. The pool may end before
      // key - 1, so the choice is then pulled back to its last key; this takes the pool to be in
      // ascending order.
      long long parent = r.Between(table.firstKey, key - 1);
      if (found != pools_.end() && !found->second.empty() && parent > found->second.back())
        parent = found->second.back();
      return std::to_string(parent);
    }
    case Fill::Person: {
      female_ = r.Chance(45);
      const std::string last = r.Pick(Vocabulary::MaleLastNames());
      if (female_)
        return Quoted(FemaleLastName(last) + " " + r.Pick(Vocabulary::FemaleFirstNames()) + " " +
                      r.Pick(Vocabulary::FemalePatronymics()));
      return Quoted(last + " " + r.Pick(Vocabulary::MaleFirstNames()) + " " +
                    r.Pick(Vocabulary::MalePatronymics()));
    }
    // Remembers the sex for the FirstName and MiddleName columns, so this column must come before
    // them in the table and in the list given to Update.
    case Fill::LastName: {
      female_ = r.Chance(45);
      const std::string last = r.Pick(Vocabulary::MaleLastNames());
      return Quoted(female_ ? FemaleLastName(last) : last);
    }
    case Fill::FirstName:
      return Quoted(r.Pick(female_ ? Vocabulary::FemaleFirstNames() : Vocabulary::MaleFirstNames()));
    case Fill::MiddleName:
      return Quoted(r.Pick(female_ ? Vocabulary::FemalePatronymics() : Vocabulary::MalePatronymics()));
    case Fill::Company:
      return Quoted(r.Pick(Vocabulary::CompanyForms()) + " \"" + r.Pick(Vocabulary::CompanyWords()) + "\"");
    case Fill::City: return Quoted(r.Pick(Vocabulary::Cities()));
    case Fill::Address:
      return Quoted("г. " + r.Pick(Vocabulary::Cities()) + ", " + r.Pick(Vocabulary::Streets()) + ", д. " +
                    std::to_string(r.Between(1, 180)));
    case Fill::Goods:
      return Quoted(r.Pick(Vocabulary::GoodsNouns()) + " " + std::to_string(r.Between(4, 400)) + " (" +
                    r.Pick(Vocabulary::Materials()) + ")");
    case Fill::Material: return Quoted(r.Pick(Vocabulary::Materials()));
    case Fill::Post: return Quoted(r.Pick(Vocabulary::Posts()));
    case Fill::Department: return Quoted(r.Pick(Vocabulary::Departments()));
    case Fill::Section: return Quoted(r.Pick(Vocabulary::SectionNames()));
    case Fill::ClassName: return Quoted(r.Pick(Vocabulary::ClassNames()));
    case Fill::Note:
      if (column.type.find("NOT NULL") == std::string::npos && r.Chance(20)) return "NULL";
      return Quoted(r.Pick(Vocabulary::Notes()));
    case Fill::Phone:
      return Quoted("+7 (" + std::to_string(r.Between(300, 999)) + ") " +
                    std::to_string(r.Between(100, 999)) + "-" + Padded(r.Between(0, 99), 2) + "-" +
                    Padded(r.Between(0, 99), 2));
    case Fill::Inn: return Quoted(Padded(r.Between(1000000000ll, 9999999999ll), 10));
    case Fill::Kpp: return Quoted(Padded(r.Between(100000000ll, 999999999ll), 9));
    case Fill::Article: {
      // The key is split into its last three digits and the thousands, so 1007 ends in .007.01.
      // Different keys give different codes as long as the column holds the whole code.
      const std::string code = "ВЛМ." + Padded(r.Between(100, 999), 3) + "." + Padded(key % 1000, 3) + "." +
                               Padded(key / 1000, 2);
      return Quoted(code.substr(0, std::min<std::size_t>(code.size(), LengthOf(column))));
    }
    case Fill::Number: {
      const int length = LengthOf(column);
      // Short columns get only digits, at most six padded: key 42 gives 00042 for length 5. From
      // length 12 the prefix is added, and in between it is 000042.
      if (length < 8) return Quoted(Padded(key, std::min(length, 6)));
      return Quoted((length >= 12 ? "ВЛ-" : "") + Padded(key, 6));
    }
    case Fill::Integer: return std::to_string(r.Between(column.low, column.high));
    case Fill::Money: return Fraction(r.Between(column.low * 100, column.high * 100), 2);
    // The extra thousandth keeps the value above low, so a measure with low 0 is never zero.
    case Fill::Measure: return Fraction(r.Between(column.low * 1000 + 1, column.high * 1000), 3);
    case Fill::Date:
      // Days stop at 28, so the date is valid in every month.
      return "'" + std::to_string(r.Between(2008, 2019)) + "-" + Padded(r.Between(1, 12), 2) + "-" +
             Padded(r.Between(1, 28), 2) + "'";
    case Fill::Timestamp:
      return "'" + std::to_string(r.Between(2012, 2019)) + "-" + Padded(r.Between(1, 12), 2) + "-" +
             Padded(r.Between(1, 28), 2) + " " + Padded(r.Between(8, 19), 2) + ":" +
             Padded(r.Between(0, 59), 2) + ":" + Padded(r.Between(0, 59), 2) + "'";
    case Fill::Flag: return r.Chance(85) ? "1" : "0";
    // Here low holds the constant itself and not a bound.
    case Fill::Constant: return std::to_string(column.low);
  }
  throw std::logic_error("unknown fill");
}

// Returns the statement without a terminator. Values are made in column order, which the link
// between name columns depends on.
std::string RowMaker::Insert(const Table& table, long long key) {
  std::string names;
  std::string values;
  for (const auto& column : table.columns) {
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += column.name;
    values += Value(table, column, key);
  }
  return "INSERT INTO " + table.name + " (" + names + ") VALUES (" + values + ")";
}

// Gives new values to the named columns of one row. The list must not be empty, or SET would have
// nothing after it.
std::string RowMaker::Update(const Table& table, const std::vector<std::string>& columns, long long key) {
  std::string sets;
  for (const auto& name : columns) {
    if (!sets.empty()) sets += ", ";
    sets += name + " = " + Value(table, table.ColumnNamed(name), key);
  }
  return "UPDATE " + table.name + " SET " + sets + " WHERE " + table.Key().name + " = " +
         std::to_string(key);
}

}  // namespace sample
