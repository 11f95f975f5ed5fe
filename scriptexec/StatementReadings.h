#pragma once

// What the executor needs to know of each statement before it runs it: its
// literals, and whether it is plain DML. Reading them is most of the
// executor's own work, so a thread of its own reads ahead of the run while
// the run waits for the server, and the reading costs the script no time
// of its own on a machine with a second core.
//
// Only a window of statements is read ahead (by count and by bytes of
// text), so the memory stays small for any script. The run looks at most a
// block's statements ahead of its last Release, far fewer than the window
// holds; a statement it asks for is read even when its text goes past the
// window's bytes.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "scriptexec/LiteralStatement.h"
#include "scriptexec/StatementSplitter.h"

namespace scriptexec {

struct StatementReading {
  std::optional<LiteralStatement> literals;
  int contexts = 0;  // PlainDmlContexts
};

class StatementReadings {
 public:
  // statements must outlive this object.
  explicit StatementReadings(const std::vector<Statement>& statements);
  // Stops the reading and waits for its thread (Stop).
  ~StatementReadings();
  StatementReadings(const StatementReadings&) = delete;
  StatementReadings& operator=(const StatementReadings&) = delete;

  // The reading of statement i, at or after the last Release and less than
  // a window after it; valid until Release passes it. Raises what the
  // reading raised.
  const StatementReading& At(std::size_t i);

  // The readings before statement i are no longer needed. Never goes back.
  void Release(std::size_t i);

  // Stops the reading where it is and waits for its thread: a run that
  // ends early leaves the rest of the script unread. Nothing is asked of
  // the readings after it.
  void Stop();
  // Whether the reader's thread is still there to be joined, and how many
  // statements it has read: what a stop leaves, for the tests.
  bool Reading() const { return reader_.joinable(); }
  std::size_t ReadSoFar() const { return read_.load(std::memory_order_acquire); }

  // The reader keeps at most this many statements (and bytes of their
  // text) read ahead of the last Release.
  static constexpr std::size_t kWindowStatements = 2048;
  static constexpr std::size_t kWindowBytes = 1024 * 1024;

 private:
  void ReadAhead();
  // Under mutex_, for a statement from released_ on: whether statement next
  // may be read with this much of the window ahead of the run;
  // MayReadAfterWait, once half the window is free.
  bool MayRead(std::size_t next, std::size_t statements, std::size_t bytes) const;
  bool MayReadAfterWait(std::size_t next) const;

  const std::vector<Statement>& statements_;
  // Statement i is in slot i % kWindowStatements.
  std::vector<StatementReading> slots_;

  std::mutex mutex_;
  std::condition_variable readingDone_;
  std::condition_variable roomMade_;
  std::atomic<std::size_t> read_{0};  // statements read so far
  std::size_t released_ = 0;          // statements before it are no longer needed
  std::size_t wanted_ = 0;            // the statement the run waits for, read beyond the window
  bool readerWaits_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;

  std::thread reader_;
};

}  // namespace scriptexec
