#include "scriptexec/DmlBatch.h"

namespace scriptexec {

bool DmlBatch::Fits(std::string_view sql, int contexts) const {
  return sql.size() <= kMaxStatementBytes && count_ < kMaxStatements &&
         contexts_ + contexts <= kMaxContexts && body_.size() + sql.size() + 8 <= kMaxBytes;
}

void DmlBatch::Add(std::string_view sql, int contexts) {
  body_ += sql;
  // A line comment at the end of the statement would swallow the ";".
  if (sql.find("--") != std::string_view::npos) body_ += '\n';
  body_ += ";\n";
  ++count_;
  contexts_ += contexts;
}

void DmlBatch::Clear() {
  body_ = kHead;
  count_ = 0;
  contexts_ = 0;
}

}  // namespace scriptexec
