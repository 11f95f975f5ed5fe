/*
 * Checks the run bookkeeping through what a reader would see. Each table case applies its writes
 * and truncations to an empty DirtyExtents, then compares both the bytes laid over a base of dots
 * and the number of runs left. The count matters because runs that were wrongly left unjoined
 * could still read back correctly. A separate test reads a window that starts inside a run.
 */
#include "tests/powercut/DirtyExtents.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace powercut {
namespace {

// What a file of the given size reads as with the runs over a base of '.'.
std::string Over(const DirtyExtents& dirty, std::size_t size) {
  // The dots stand for durable contents, so a dot in the result marks a byte that no run covers.
  std::string bytes(size, '.');
  dirty.CopyOver(0, {bytes.data(), bytes.size()});
  return bytes;
}

struct ExtentsCase {
  const char* name;
  std::function<void(DirtyExtents&)> writes;
  std::string expected;  // the first 12 bytes
  // How many separate runs must be left once all the writes are done.
  std::size_t runs;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name when a test fails.
void PrintTo(const ExtentsCase& c, std::ostream* os) { *os << c.name; }

class DirtyExtentsTest : public ::testing::TestWithParam<ExtentsCase> {};

TEST_P(DirtyExtentsTest, HoldsTheLatestBytes) {
  DirtyExtents dirty;
  GetParam().writes(dirty);
  EXPECT_EQ(Over(dirty, 12), GetParam().expected);
  EXPECT_EQ(dirty.Runs().size(), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(Writes, DirtyExtentsTest,
                         ::testing::Values(ExtentsCase{"apart",
                                                       [](DirtyExtents& d) {
                                                         d.Write(1, "ab");
                                                         // The first run ends at 3, short of 6, so the two
                                                         // stay separate.
                                                         d.Write(6, "cd");
                                                       },
                                                       ".ab...cd....", 2},
                                           ExtentsCase{"touching_after",
                                                       [](DirtyExtents& d) {
                                                         d.Write(1, "ab");
                                                         // The first run ends at 3, exactly where this write
                                                         // starts, so it grows in place to four bytes.
                                                         d.Write(3, "cd");
                                                       },
                                                       ".abcd.......", 1},
                                           ExtentsCase{"touching_before",
                                                       [](DirtyExtents& d) {
                                                         d.Write(3, "cd");
                                                         // The new bytes end at 3, where the old run starts.
                                                         // The merged run begins earlier than the old one, so
                                                         // it is stored under the new key 1.
                                                         d.Write(1, "ab");
                                                       },
                                                       ".abcd.......", 1},
                                           ExtentsCase{"over_the_middle",
                                                       [](DirtyExtents& d) {
                                                         d.Write(0, "aaaaaa");
                                                         // The old run reaches past the new bytes, so the
                                                         // merged end stays 6 and the tail "aa" survives.
                                                         d.Write(2, "bb");
                                                       },
                                                       "aabbaa......", 1},
                                           ExtentsCase{"across_three",
                                                       [](DirtyExtents& d) {
                                                         d.Write(0, "aa");
                                                         d.Write(4, "bb");
                                                         d.Write(8, "cc");
                                                         // Covers offsets 1 to 8 and so takes in all three
                                                         // runs. The first byte of "aa" and the last of "cc"
                                                         // lie outside it and are kept, which gives one run
                                                         // of ten bytes.
                                                         d.Write(1, "xxxxxxxx");
                                                       },
                                                       "axxxxxxxxc..", 1},
                                           ExtentsCase{"before_and_over",
                                                       [](DirtyExtents& d) {
                                                         d.Write(4, "bbbb");
                                                         // Starts before the old run and overlaps its first
                                                         // byte: the merged run spans 2 to 7, and the new "x"
                                                         // replaces the "b" at 4.
                                                         d.Write(2, "xxx");
                                                       },
                                                       "..xxxbbb....", 1},
                                           ExtentsCase{"truncated_inside",
                                                       [](DirtyExtents& d) {
                                                         d.Write(0, "aaaa");
                                                         d.Write(6, "bbbb");
                                                         // The run at 6 starts below the new size and is cut
                                                         // to one byte; the run at 0 is untouched.
                                                         d.Truncate(7);
                                                       },
                                                       "aaaa..b.....", 2},
                                           ExtentsCase{"truncated_before_all",
                                                       [](DirtyExtents& d) {
                                                         d.Write(4, "bbbb");
                                                         // The only run starts past the new size and is
                                                         // dropped whole, which leaves nothing to shorten.
                                                         d.Truncate(3);
                                                       },
                                                       "............", 0},
                                           ExtentsCase{"written_after_truncation",
                                                       [](DirtyExtents& d) {
                                                         d.Write(0, "aaaa");
                                                         d.Truncate(2);
                                                         // Offset 2 was cut off and not written again, so it
                                                         // shows the base and keeps the runs apart.
                                                         d.Write(3, "c");
                                                       },
                                                       "aa.c........", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DirtyExtents, ReadsAWindowInsideARun) {
  DirtyExtents dirty;
  dirty.Write(10, "0123456789");
  std::string window(4, '.');
  // The run starts at 10, before the window, so the search has to step back to it; the copy then
  // begins two bytes into the run.
  dirty.CopyOver(12, {window.data(), window.size()});
  EXPECT_EQ(window, "2345");
}

}  // namespace
}  // namespace powercut
