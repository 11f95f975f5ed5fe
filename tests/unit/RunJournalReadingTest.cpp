// What the journal of a run says after the power went during one of its
// writes: a record cut short, or zeros where the file had grown, was never
// written.

#include <gtest/gtest.h>

#include <string>

#include "core/Path.h"
#include "platform/sim/SimMachine.h"
#include "update/RunJournal.h"

namespace updater {
namespace {

using platform::sim::SimMachine;

class RunJournalReading : public ::testing::Test {
 protected:
  void SetUp() override {
    // A journal as a run writes it, up to the record a cut will tear.
    RunJournal journal(env(), path_, tree_, true, true);
    journal.Record(RunPhase::PartsFound);
    journal.Record(RunPhase::ScriptStarted);
    ASSERT_TRUE(env().files.ReadFile(path_, before_));
    journal.Record(RunPhase::ScriptEnded);
    std::string whole;
    ASSERT_TRUE(env().files.ReadFile(path_, whole));
    torn_ = whole.substr(before_.size());
  }
  platform::Env& env() { return machine_.env(); }
  JournalState Read(const std::string& text) {
    EXPECT_TRUE(env().files.WriteFile(path_, text));
    const auto state = ReadRunJournal(env(), path_);
    EXPECT_TRUE(state.has_value());
    return state.value_or(JournalState{});
  }

  SimMachine machine_;
  const std::string path_ = machine_.PathIn("Velmora.journal");
  const std::string tree_ = JoinPath(machine_.PathIn("Velmora"), "Tmp$201226010203");
  std::string before_;  // the journal before the last record
  std::string torn_;    // the last record, whole
};

TEST_F(RunJournalReading, TheLastRecordCountsOnlyWhenItWasWrittenWhole) {
  EXPECT_EQ(Read(before_ + torn_).last, RunPhase::ScriptEnded);
  for (std::size_t kept = 0; kept < torn_.size(); ++kept) {
    SCOPED_TRACE("the record's first " + std::to_string(kept) + " bytes");
    const JournalState state = Read(before_ + torn_.substr(0, kept));
    EXPECT_EQ(state.last, RunPhase::ScriptStarted);
    EXPECT_FALSE(state.closed);
  }
}

TEST_F(RunJournalReading, ZerosWhereTheFileGrewAreNoRecord) {
  // The file's new length reached the disk, its bytes did not.
  const std::string zeros(torn_.size(), '\0');
  EXPECT_EQ(Read(before_ + zeros).last, RunPhase::ScriptStarted);
  // The record's first bytes and its line break reached it, zeros between.
  std::string partly = torn_;
  for (std::size_t i = 5; i + 2 < partly.size(); ++i) partly[i] = '\0';
  EXPECT_EQ(Read(before_ + partly).last, RunPhase::ScriptStarted);
}

TEST_F(RunJournalReading, ATornClosingRecordLeavesTheRunOpen) {
  std::string whole;
  {
    RunJournal journal(env(), path_, tree_, true, true);
    journal.Record(RunPhase::Installed);
    ASSERT_TRUE(env().files.ReadFile(path_, before_));
    journal.Close();
    ASSERT_TRUE(env().files.ReadFile(path_, whole));
  }
  EXPECT_TRUE(Read(whole).closed);
  const std::string closing = whole.substr(before_.size());
  for (std::size_t kept = 0; kept < closing.size(); ++kept) {
    SCOPED_TRACE("the record's first " + std::to_string(kept) + " bytes");
    const JournalState state = Read(before_ + closing.substr(0, kept));
    EXPECT_FALSE(state.closed);
    EXPECT_EQ(state.last, RunPhase::Installed);
  }
}

TEST_F(RunJournalReading, ATornFirstRecordIsNoJournal) {
  RunJournal journal(env(), path_, tree_, false, true);
  std::string first;
  ASSERT_TRUE(env().files.ReadFile(path_, first));
  for (std::size_t kept = 0; kept < first.size(); ++kept) {
    SCOPED_TRACE("the record's first " + std::to_string(kept) + " bytes");
    ASSERT_TRUE(env().files.WriteFile(path_, first.substr(0, kept)));
    EXPECT_FALSE(ReadRunJournal(env(), path_).has_value());
  }
  ASSERT_TRUE(env().files.WriteFile(path_, first));
  const auto state = ReadRunJournal(env(), path_);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->tempPath, tree_);
  EXPECT_FALSE(state->clientPart);
  EXPECT_TRUE(state->serverPart);
}

}  // namespace
}  // namespace updater
