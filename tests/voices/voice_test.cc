/*
 * Checks the small Voice helpers one by one, each against short hand-built voices: duration sums,
 * tying, cleaning, rest building, fitting, transposing, bar stretching, cadences and taking the
 * tail.
 */
#include "voices/voice.h"
#include "support/voice_builders.h"

#include <gtest/gtest.h>

namespace tessello {
namespace {

// Summed eight at a time: every length around a word, the longest
// durations (a lane's most) and mixed ones.
TEST(VoiceDuration, SumsEveryDurationOfAnyLength) {
  for (int events = 0; events <= 40; ++events) {
    for (const int pattern : {0, 1, 2}) {
      Voice voice;
      int expected = 0;
      for (int i = 0; i < events; ++i) {
        // Pattern 0 is all 255, so 40 events sum to 10200, far past one byte. Pattern 1 steps
        // through multiples of 37 mod 256, and pattern 2 alternates 0 and 1.
        const int d = pattern == 0 ? 255 : (pattern == 1 ? (i * 37) % 256 : i % 2);
        voice.Append(60, d, 80);
        expected += d;
      }
      EXPECT_EQ(VoiceDuration(voice), expected) << events << " events, pattern " << pattern;
    }
  }
}

TEST(TieRepeatedNotes, RefusesMergeAbove255) {
  const Voice tied = TieRepeatedNotes(MakeVoice({60, 60, 60}, {100, 100, 100}));
  // 100 + 100 = 200 fits, but adding a third 100 would make 300, so the third note stays separate.
  EXPECT_EQ(tied.pitches, (Bytes{60, 60}));
  EXPECT_EQ(tied.durations, (Bytes{200, 100}));
}

TEST(TieRepeatedNotes, MergesAdjacentRestsButNotAcrossANote) {
  EXPECT_EQ(TieRepeatedNotes(MakeVoice({128, 128}, {24, 12})).durations, (Bytes{36}));
  // A note between the rests keeps all three events.
  EXPECT_EQ(TieRepeatedNotes(MakeVoice({128, 60, 128}, {24, 12, 24})).size(), 3);
}

TEST(DropSilentNotes, DropsZeroLengthEventsAndSilencesRestVelocity) {
  EXPECT_EQ(DropSilentNotes(MakeVoice({60, 62}, {0, 0})), EmptyVoice);
  const Voice cleaned = DropSilentNotes(MakeVoice({60, 128}, {24, 12}, 90));
  // The note keeps velocity 90; the rest goes to 0.
  EXPECT_EQ(cleaned.velocities, (Bytes{90, 0}));
}

TEST(MakeRestInto, SplitsIntoQuarterRestsReplacingTheBuffer) {
  Voice rest = MakeVoice({60}, {12});
  MakeRestInto(60, rest);
  // 60 units become quarter rests of 24 + 24 and a 12-unit remainder. The earlier one-note content
  // is discarded.
  EXPECT_EQ(rest.durations, (Bytes{24, 24, 12}));
  MakeRestInto(48, rest);
  EXPECT_EQ(rest.durations, (Bytes{24, 24}));
  MakeRestInto(0, rest);
  EXPECT_EQ(rest, EmptyVoice);
}

TEST(FitDuration, CutsAndFillsToExactLength) {
  // The second note stretches to 36 to reach 60, and the third is dropped. A single 96 is cut to
  // 60, but a voice shorter than the target comes back empty.
  EXPECT_EQ(FitDuration(MakeVoice({1, 2, 3}, {24, 24, 24}), 60).durations, (Bytes{24, 36}));
  EXPECT_EQ(FitDuration(MakeVoice({1}, {96}), 60).durations, (Bytes{60}));
  EXPECT_EQ(FitDuration(MakeVoice({1}, {24}), 60), EmptyVoice);
}

TEST(TransposeVoice, FoldsIntoMidiRangeByOctaves) {
  struct Case { int pitch, shift, expected; };
  // 132 folds down an octave to 120, and -9 folds up to 3. The rest pitch 128 is not moved.
  for (const Case c : {Case{120, 12, 120}, Case{3, -12, 3}, Case{60, 5, 65}, Case{128, 5, 128}}) {
    EXPECT_EQ(TransposeVoice(MakeVoice({c.pitch}, {24}), c.shift).pitches[0], c.expected)
        << c.pitch << " by " << c.shift;
  }
}

TEST(StretchByBars, AddsOneUnitPerWholeBarOrAppendsRests) {
  // 400 units at four beats per bar contain four whole 96-unit bars, so the last note grows by 4.
  // At one beat, 254 units contain 10 bars, and since 264 will not fit in a byte the 10 units are
  // appended as a rest. 90 units are less than a bar and stay as they are.
  EXPECT_EQ(StretchByBars(MakeVoice({60, 62}, {200, 200}), 4).durations, (Bytes{200, 204}));
  EXPECT_EQ(StretchByBars(MakeVoice({60}, {254}), 1).durations, (Bytes{254, 10}));
  EXPECT_EQ(StretchByBars(MakeVoice({60}, {90}), 4).durations, (Bytes{90}));
}

TEST(CadenceNote, MovesLastNoteToTonicOrDominant) {
  // Argument 1 moves the last note 64 to 67, and 0 moves it to 60. A rest stays 128.
  EXPECT_EQ(CadenceNote(MakeVoice({50, 64}, {24, 24}), 1).pitches.back(), 67);
  EXPECT_EQ(CadenceNote(MakeVoice({50, 64}, {24, 24}), 0).pitches.back(), 60);
  EXPECT_EQ(CadenceNote(MakeVoice({128}, {24}), 0).pitches.back(), 128);
}

TEST(LastNotes, TakesTheTail) {
  const Voice v = MakeVoice({1, 2, 3}, {6, 12, 24});
  EXPECT_EQ(LastNotes(v, 2).pitches, (Bytes{2, 3}));
  EXPECT_EQ(LastNotes(v, 0), EmptyVoice);
  EXPECT_EQ(LastNotes(v, 9), v);
}

}  // namespace
}  // namespace tessello
