#include "scriptexec/ScriptExecutor.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "core/Text.h"
#include "fbclient/StatusVector.h"
#include "scriptexec/DmlBatch.h"
#include "scriptexec/LiteralStatement.h"
#include "scriptexec/ScriptText.h"
#include "scriptexec/StatementKinds.h"
#include "scriptexec/StatementReadings.h"
#include "scriptexec/StatementSplitter.h"

namespace scriptexec {
namespace {

using updater::Utf8ToWindows1251;

constexpr std::int32_t kProgressEvery = 1000;
// Statements of one parameterised block (at most two contexts each, below
// the server's 255 per request), and the size of its parameters (the
// server's messages end at 64 KB).
constexpr std::size_t kMaxLiteralRows = 50;
constexpr std::size_t kMaxMessageBytes = 48 * 1024;
// A broken tail can be the rest of a large script; the report shows its
// beginning.
constexpr std::size_t kMaxReportedPiece = 4096;

std::string LineNote(std::uint32_t line) {
  return Utf8ToWindows1251("\r\n(строка скрипта " + std::to_string(line) + ")");
}

class Executor {
 public:
  Executor(Session& session, ScriptSink& sink) : session_(session), sink_(sink) {}

  RunResult Run(std::string_view script) {
    if (const auto problem = CheckScriptText(script)) {
      return Refuse({}, Utf8ToWindows1251(problem->message));
    }
    const SplitResult split = SplitScript(script);
    if (split.problem) {
      std::string piece(split.problem->text.substr(0, kMaxReportedPiece));
      if (split.problem->text.size() > kMaxReportedPiece) piece += " ...";
      return Refuse(piece, Utf8ToWindows1251(split.problem->message) + LineNote(split.problem->line));
    }
    if (split.statements.empty()) {
      return Refuse({}, Utf8ToWindows1251("Скрипт не содержит ни одного оператора"));
    }

    statements_ = &split.statements;
    total_ = static_cast<std::int32_t>(split.statements.size());
    Say("Выполнение скрипта: операторов " + std::to_string(total_));
    StatementReadings readings(split.statements);
    readings_ = &readings;
    const bool stopped = !RunAll();
    if (stopped) {
      result_.end = RunEnd::kStopped;
      Say("Выполнение скрипта остановлено после оператора " + std::to_string(done_) + " из " +
          std::to_string(total_));
    }
    return result_;
  }

  std::int32_t Done() const { return done_; }
  void Say(const std::string& utf8) { sink_.Progress(done_, Utf8ToWindows1251(utf8)); }

 private:
  RunResult Refuse(const std::string& statement, const std::string& message) {
    sink_.StatementFailed(statement, message);
    sink_.Step(1, false);
    return RunResult{RunEnd::kRefused, 1};
  }

  const Statement& At(std::size_t i) const { return (*statements_)[i]; }

  // Reports how statement i went; false when the sink stops the script.
  bool Finish(std::size_t i, const Outcome& outcome) {
    ++done_;
    if (!outcome.ok) {
      ++result_.failures;
      sink_.StatementFailed(std::string(At(i).text), outcome.message + LineNote(At(i).line));
    }
    if (done_ % kProgressEvery == 0) {
      Say("Выполнено операторов: " + std::to_string(done_) + " из " + std::to_string(total_));
    }
    const bool goOn = sink_.Step(static_cast<std::int32_t>(i + 1), outcome.ok);
    if (outcome.connectionLost) {
      // Every later statement would fail the same way.
      Say("Соединение с базой данных потеряно: выполнение скрипта прекращено");
      return false;
    }
    return goOn;
  }

  bool RunAll() {
    const std::size_t count = statements_->size();
    for (std::size_t i = 0; i < count;) {
      readings_->Release(i);
      const std::size_t literalsEnd = CollectLiteralRun(i);
      if (literalsEnd - i > 1) {
        if (!RunLiteralRun(i, literalsEnd)) return false;
        i = literalsEnd;
        continue;
      }
      const int contexts = readings_->At(i).contexts;
      if (contexts > 0) {
        const std::size_t end = CollectBatch(i, contexts);
        if (end - i > 1) {
          if (!RunBatch(i, end)) return false;
          i = end;
          continue;
        }
      }
      if (!Finish(i, RunOne(At(i)))) return false;
      ++i;
    }
    return true;
  }

  // Fills literalRun_ with the statements of literals of one shape from i
  // on (in dialect 3, where the literals' types are the ones the parameters
  // declare), and shape_ with the types of their values; returns the index
  // after them.
  std::size_t CollectLiteralRun(std::size_t i) {
    literalRun_.clear();
    if (session_.SqlDialect() != 3) return i;
    // The bytes each value takes in the parameters' message: a run's
    // string parameter is as long as its longest value needs.
    std::vector<std::size_t> columnBytes;
    std::size_t end = i;
    while (end < statements_->size() && literalRun_.size() < kMaxLiteralRows) {
      const std::optional<LiteralStatement>& statement = readings_->At(end).literals;
      if (!statement) break;
      if (literalRun_.empty()) {
        shape_ = *statement;
        columnBytes.assign(statement->values.size(), 0);
      } else if (statement->values.size() != columnBytes.size()) {
        break;
      }
      std::vector<std::size_t> withRow = columnBytes;
      std::size_t rowBytes = 0;
      for (std::size_t v = 0; v < withRow.size(); ++v) {
        const LiteralValue& value = statement->values[v];
        const std::size_t bytes = value.kind == LiteralValue::kString
                                      ? StringParameterLength(value.text.size()) + 4
                                      : 10;
        withRow[v] = std::max(withRow[v], bytes);
        rowBytes += withRow[v];
      }
      if (rowBytes * Capacity(literalRun_.size() + 1) > kMaxMessageBytes) break;
      if (!literalRun_.empty() && !JoinShape(shape_, *statement)) break;
      columnBytes = std::move(withRow);
      literalRun_.push_back(&*statement);
      ++end;
    }
    return end;
  }

  // The rows of the guarded block a shorter run of a shape seen before
  // runs in: the next power of two, so that few blocks serve runs of every
  // length. A shape's first run, and a full run, have a block of their own
  // rows: where DDL drops the blocks between the runs of a shape (as in a
  // structure update) a larger block would only take longer to compile.
  static std::size_t Capacity(std::size_t rows) {
    if (rows >= kMaxLiteralRows) return kMaxLiteralRows;
    std::size_t capacity = 2;
    while (capacity < rows) capacity *= 2;
    return std::min(capacity, kMaxLiteralRows);
  }

  bool RunLiteralRun(std::size_t begin, std::size_t end) {
    const std::size_t rows = literalRun_.size();
    std::vector<std::size_t> lengths(shape_.values.size(), 0);
    for (const LiteralStatement* row : literalRun_) {
      for (std::size_t i = 0; i < row->values.size(); ++i) {
        lengths[i] = std::max(lengths[i], StringParameterLength(row->values[i].text.size()));
      }
    }
    // The block's text follows from the shape, its types and its rows; it is
    // built only when the session has not prepared it yet.
    std::string shapeKey;
    for (std::size_t i = 0; i < shape_.values.size(); ++i) {
      const LiteralValue& value = shape_.values[i];
      shapeKey += ' ';
      shapeKey += static_cast<char>('0' + value.kind);
      shapeKey += std::to_string(value.kind == LiteralValue::kString ? lengths[i] : value.scale);
    }
    for (std::string_view piece : shape_.pieces) {
      shapeKey += '\0';
      shapeKey += piece;
    }
    if (session_.PreparedGeneration() != seenGeneration_ || shapesSeen_.size() > kMaxShapesSeen) {
      shapesSeen_.clear();
      seenGeneration_ = session_.PreparedGeneration();
    }
    const bool seen = !shapesSeen_.insert(shapeKey).second;
    const bool guarded = seen && rows < kMaxLiteralRows;
    const std::size_t capacity = guarded ? Capacity(rows) : rows;
    const std::string key = (guarded ? "G" : "") + std::to_string(capacity) + shapeKey;

    values_.clear();
    if (guarded) {
      runRows_.kind = LiteralValue::kNumber;
      runRows_.number = static_cast<std::int64_t>(rows);
      values_.push_back(&runRows_);
    }
    for (const LiteralStatement* row : literalRun_) {
      for (const LiteralValue& value : row->values) values_.push_back(&value);
    }
    values_.resize(values_.size() + (capacity - rows) * shape_.values.size(), &null_);
    const Outcome outcome = session_.ExecuteWithValues(
        key,
        [&] {
          return guarded ? GuardedParameterisedBlock(shape_, capacity, lengths, session_.CharacterSet())
                         : ParameterisedBlock(shape_, rows, lengths, session_.CharacterSet());
        },
        values_);
    if (outcome.ok) {
      for (std::size_t i = begin; i < end; ++i) {
        if (!Finish(i, outcome)) return false;
      }
      return true;
    }
    return RunOneByOne(begin, end);
  }

  // Fills batch_ with the plain DML from i on; returns the index after it.
  std::size_t CollectBatch(std::size_t i, int contexts) {
    batch_.Clear();
    std::size_t end = i;
    while (end < statements_->size() && contexts > 0 && batch_.Fits(At(end).text, contexts)) {
      batch_.Add(At(end).text, contexts);
      ++end;
      if (end < statements_->size()) contexts = readings_->At(end).contexts;
    }
    return end;
  }

  bool RunBatch(std::size_t begin, std::size_t end) {
    const Outcome outcome = session_.ExecuteImmediate(batch_.Text());
    if (outcome.ok) {
      for (std::size_t i = begin; i < end; ++i) {
        if (!Finish(i, outcome)) return false;
      }
      return true;
    }
    return RunOneByOne(begin, end);
  }

  // After a failed block, which left nothing behind (the server undoes a
  // failed statement whole): its statements one at a time, so the failing
  // one is reported with its own message, exactly as without merging.
  bool RunOneByOne(std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (!Finish(i, session_.ExecuteImmediate(At(i).text))) return false;
    }
    return true;
  }

  Outcome RunOne(const Statement& statement) {
    const Command command = ClassifyStatement(statement);
    try {
      switch (command.kind) {
        case CommandKind::kSetTerm: return {};
        case CommandKind::kSetNames: session_.SetCharacterSetForReconnect(command.argument); return {};
        case CommandKind::kSetSqlDialect: session_.SetSqlDialect(command.argument[0] - '0'); return {};
        case CommandKind::kSetAutoDdl:
          autoDdl_ = command.argument.empty() ? !autoDdl_ : command.argument == "ON";
          return {};
        case CommandKind::kCommit:
          session_.Commit();
          Say("COMMIT (строка скрипта " + std::to_string(statement.line) + ")");
          return {};
        case CommandKind::kRollback:
          session_.Rollback();
          Say("ROLLBACK (строка скрипта " + std::to_string(statement.line) + ")");
          return {};
        case CommandKind::kReconnect:
          session_.Reconnect();
          Say("RECONNECT (строка скрипта " + std::to_string(statement.line) + ")");
          return {};
        case CommandKind::kInvalid: return Outcome{false, Utf8ToWindows1251(command.argument)};
        case CommandKind::kSql: break;
      }
    } catch (const updater::GeneralError& e) {
      return FailureOf(e, session_.CharacterSet());
    }
    // The text goes byte for byte, line breaks included: a literal that
    // spans lines keeps its CR LF, which the client program's multi-line
    // boxes need.
    const std::string_view sql = statement.text;
    if (autoDdl_ && IsDdl(sql)) return session_.ExecuteDdl(sql);
    return session_.Execute(sql, autoDdl_);
  }

  Session& session_;
  ScriptSink& sink_;
  const std::vector<Statement>* statements_ = nullptr;
  std::int32_t total_ = 0;
  std::int32_t done_ = 0;
  bool autoDdl_ = true;
  DmlBatch batch_;
  StatementReadings* readings_ = nullptr;
  std::vector<const LiteralStatement*> literalRun_;  // in readings_
  LiteralStatement shape_;
  std::vector<const LiteralValue*> values_;
  LiteralValue runRows_;  // a guarded block's count of rows to run
  // The shapes that have run since the session last dropped its blocks.
  static constexpr std::size_t kMaxShapesSeen = 1024;
  std::set<std::string> shapesSeen_;
  std::uint64_t seenGeneration_ = 0;
  const LiteralValue null_;
  RunResult result_;
};

}  // namespace

RunResult RunScript(std::unique_ptr<Session> session, std::string_view script, ScriptSink& sink) {
  if (!session) {
    sink.StatementFailed({}, Utf8ToWindows1251("Нет подключения к базе данных: скрипт не выполнен"));
    sink.Step(1, false);
    return RunResult{RunEnd::kRefused, 1};
  }
  Executor executor(*session, sink);
  RunResult result = executor.Run(script);
  if (result.end == RunEnd::kCompleted) {
    // As isql at the end of its input: the open work is committed.
    try {
      session->Close();
      executor.Say("Скрипт выполнен: операторов " + std::to_string(executor.Done()) + ", с ошибками " +
                   std::to_string(result.failures));
    } catch (const updater::GeneralError& e) {
      ++result.failures;
      sink.StatementFailed("COMMIT", ErrorText(e, session->CharacterSet()));
      sink.Step(executor.Done() + 1, false);
    }
  }
  session.reset();  // rolls back what is still open and detaches
  return result;
}

}  // namespace scriptexec
