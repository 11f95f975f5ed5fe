#include "scriptexec/StatementReadings.h"

#include <algorithm>
#include <stdexcept>

#include "scriptexec/StatementKinds.h"

namespace scriptexec {

StatementReadings::StatementReadings(const std::vector<Statement>& statements)
    : statements_(statements), slots_(std::min(statements.size(), kWindowStatements)) {
  if (!statements_.empty()) reader_ = std::thread([this] { ReadAhead(); });
}

StatementReadings::~StatementReadings() { Stop(); }

void StatementReadings::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  roomMade_.notify_one();
  if (reader_.joinable()) reader_.join();
}

bool StatementReadings::MayRead(std::size_t next, std::size_t statements, std::size_t bytes) const {
  // released_ <= next < the count of statements.
  // Beyond the window the slot is still the run's.
  if (next >= released_ + kWindowStatements) return false;
  if (next <= wanted_) return true;
  const Statement& first = statements_[released_];
  const Statement& last = statements_[next];
  const auto ahead = static_cast<std::size_t>(last.text.data() + last.text.size() - first.text.data());
  return next < released_ + statements && ahead <= bytes;
}

bool StatementReadings::MayReadAfterWait(std::size_t next) const {
  return MayRead(next, kWindowStatements / 2, kWindowBytes / 2);
}

void StatementReadings::ReadAhead() {
  try {
    for (std::size_t next = 0;; ++next) {
      {
        std::unique_lock lock(mutex_);
        // Waking for every released statement would cost the run a wake-up
        // each: once the window is full, half a window is read in one go.
        bool waited = false;
        for (;;) {
          // Statements the run has passed without asking for them need no
          // reading.
          next = std::max(next, released_);
          if (stop_ || next >= statements_.size()) return;
          if (waited ? MayReadAfterWait(next) : MayRead(next, kWindowStatements, kWindowBytes)) {
            break;
          }
          waited = readerWaits_ = true;
          roomMade_.wait(lock);
          readerWaits_ = false;
        }
      }
      // The slot's earlier statement is released: the run no longer looks
      // at it.
      const std::string_view text = statements_[next].text;
      slots_[next % kWindowStatements] = StatementReading{ParseLiteralStatement(text),
                                                          PlainDmlContexts(text)};
      {
        std::lock_guard lock(mutex_);
        read_.store(next + 1, std::memory_order_release);
      }
      readingDone_.notify_one();
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
    readingDone_.notify_one();
  }
}

const StatementReading& StatementReadings::At(std::size_t i) {
  // Only the run's thread moves released_, so it may read it unlocked.
  if (i < released_ || i >= released_ + kWindowStatements || i >= statements_.size()) {
    throw std::logic_error("statement reading asked for outside its window");
  }
  if (i >= read_.load(std::memory_order_acquire)) {
    std::unique_lock lock(mutex_);
    wanted_ = std::max(wanted_, i);
    if (readerWaits_) roomMade_.notify_one();
    readingDone_.wait(lock, [&] { return failure_ || i < read_.load(std::memory_order_relaxed); });
    if (i >= read_.load(std::memory_order_relaxed)) std::rethrow_exception(failure_);
  }
  return slots_[i % kWindowStatements];
}

void StatementReadings::Release(std::size_t i) {
  const std::size_t to = std::min(i, statements_.size());
  if (to <= released_) return;
  // The reader overwrites these slots only once they are released, a window
  // later: a long literal is not kept that long.
  const std::size_t readSoFar = std::min(to, read_.load(std::memory_order_acquire));
  for (std::size_t j = released_; j < readSoFar; ++j) {
    slots_[j % kWindowStatements] = StatementReading{};
  }
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    released_ = to;
    const std::size_t next = std::max(released_, read_.load(std::memory_order_relaxed));
    wake = readerWaits_ && (next >= statements_.size() || MayReadAfterWait(next));
  }
  if (wake) roomMade_.notify_one();
}

}  // namespace scriptexec
