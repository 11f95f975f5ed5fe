#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/sample/SampleRandom.h"
#include "tools/sample/Schema.h"

namespace sample {

// Keys that other rows may reference: a table's keys that no part of the
// sample deletes.
using KeyPools = std::map<std::string, std::vector<long long>>;

// Makes the values of sample rows as SQL literals.
class RowMaker {
 public:
  RowMaker(SampleRandom& random, const KeyPools& pools) : random_(random), pools_(pools) {}

  std::string Value(const Table& table, const Column& column, long long key);

  // "INSERT INTO T (A, B) VALUES (1, 'x');" without the terminator.
  std::string Insert(const Table& table, long long key);

  // "UPDATE T SET A = ..., B = ... WHERE K = key" for the named columns.
  std::string Update(const Table& table, const std::vector<std::string>& columns, long long key);

 private:
  long long AnyKeyOf(const std::string& table);

  SampleRandom& random_;
  const KeyPools& pools_;
  bool female_ = false;  // the person whose name parts are being written
};

// A text as a single-quoted SQL literal, quotes doubled.
std::string Quoted(const std::string& text);

}  // namespace sample
