#pragma once

// Consecutive plain DML statements merged into one EXECUTE BLOCK: one round
// trip to the server instead of one per statement.

#include <cstddef>
#include <string>
#include <string_view>

namespace scriptexec {

class DmlBatch {
 public:
  // The server's compile time of a block grows faster than its length:
  // measured on FB 3, a block of 100 inserts took twice as long per
  // statement as blocks of 35 to 70.
  static constexpr std::size_t kMaxStatements = 50;
  // Below the server's 255 contexts per request, with room to spare.
  static constexpr int kMaxContexts = 240;
  // Statements longer than this run alone; blocks stay far below the
  // server's statement size limit.
  static constexpr std::size_t kMaxStatementBytes = 8 * 1024;
  static constexpr std::size_t kMaxBytes = 48 * 1024;

  // True when a statement of this size and context count may join.
  bool Fits(std::string_view sql, int contexts) const;
  void Add(std::string_view sql, int contexts);
  std::size_t Count() const { return count_; }
  // The block with every statement added, in order.
  std::string Text() const { return body_ + "END"; }
  void Clear();

 private:
  std::string body_ = kHead;
  std::size_t count_ = 0;
  int contexts_ = 0;
  static constexpr const char* kHead = "EXECUTE BLOCK AS BEGIN\n";
};

}  // namespace scriptexec
