// The coarse summary the piece view draws a long piece from.
#include "commands/note_summary.h"

#include <gtest/gtest.h>

namespace tessello {
namespace {

EventNote Note(std::uint32_t start, std::uint32_t length, int pitch, int velocity) {
  return {start, length, std::uint8_t(pitch), std::uint8_t(velocity), 0};
}

TEST(NoteSummary, MarksEveryBucketANoteSoundsInWithTheLoudest) {
  // Buckets of 16 ticks over 100 ticks: 7 of them.
  const std::vector<EventNote> notes = {
      Note(0, 8, 60, 40),    // inside bucket 0
      Note(4, 8, 60, 90),    // the louder one in bucket 0
      Note(30, 20, 60, 50),  // across buckets 1, 2 and 3
      Note(64, 0, 72, 70),   // no length: still its start bucket
      Note(96, 4, 72, 10),   // the last bucket
  };
  const NoteSummary summary = SummariseNotes(notes, 100, 4);
  ASSERT_EQ(summary.pitches, (std::vector<std::uint8_t>{60, 72}));
  EXPECT_EQ(summary.rowOfPitch[60], 0);
  EXPECT_EQ(summary.rowOfPitch[61], -1);
  const SummaryLevel& finest = summary.levels.front();
  ASSERT_EQ(finest.buckets, 7u);
  EXPECT_EQ(std::vector<int>(finest.Row(0), finest.Row(0) + 7), (std::vector<int>{90, 50, 50, 50, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(finest.Row(1), finest.Row(1) + 7), (std::vector<int>{0, 0, 0, 0, 70, 0, 10}));

  // Each coarser level: buckets twice as long, the louder of each pair, the odd last one kept.
  ASSERT_EQ(summary.levels.size(), 4u);  // 7, 4, 2, 1 buckets
  const SummaryLevel& second = summary.levels[1];
  EXPECT_EQ(second.shift, 5);
  EXPECT_EQ(std::vector<int>(second.Row(0), second.Row(0) + 4), (std::vector<int>{90, 50, 0, 0}));
  EXPECT_EQ(std::vector<int>(second.Row(1), second.Row(1) + 4), (std::vector<int>{0, 0, 70, 10}));
  EXPECT_EQ(summary.levels.back().buckets, 1u);
  EXPECT_EQ(summary.levels.back().Row(0)[0], 90);
  EXPECT_EQ(summary.levels.back().Row(1)[0], 70);
}

TEST(NoteSummary, APaintTakesTheCoarsestLevelWithinAPixel) {
  const NoteSummary summary = SummariseNotes({Note(0, 10, 60, 100)}, 1 << 12, 6);
  struct Case {
    double ticksPerPixel;
    int shift;  // -1: notes one by one
  };
  for (const Case c : {Case{63.9, -1}, Case{64, 6}, Case{127.9, 6}, Case{128, 7}, Case{5000, 12}, Case{1e9, 12}}) {
    const SummaryLevel* level = summary.LevelFor(c.ticksPerPixel);
    EXPECT_EQ(level ? level->shift : -1, c.shift) << c.ticksPerPixel;
  }
  EXPECT_TRUE(SummariseNotes({}, 1000, 6).empty());
}

TEST(NoteSummary, TheFinestBucketKeepsWithinTheBudget) {
  // 480 rows over six million ticks in 4 bytes a note for 480,000 notes.
  const int shift = SummaryShift(480, 6'000'000, 480'000, 8);
  EXPECT_LE(480.0 * double((6'000'000 >> shift) + 1), 480'000.0 * 4);
  EXPECT_GT(480.0 * double((6'000'000 >> (shift - 1)) + 1), 480'000.0 * 4);
  EXPECT_EQ(SummaryShift(10, 1000, 1000, 8), 3);  // a short piece: as fine as a summary gets
}

}  // namespace
}  // namespace tessello
