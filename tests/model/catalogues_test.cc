/*
 * Checks the catalogues: how ScaleOffsets reads scale entries and user text, fixed catalogue
 * texts, the defaults NewComposition sets, and ClampToRange's rounding and bounds.
 */
#include "model/catalogues.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/settings.h"

namespace tessello {
namespace {

TEST(ScaleOffsets, ReadsBracketsAndUserScale) {
  struct Case { int entry; const char* user; std::vector<int> expected; };
  // Entry 0 with empty user text gives all twelve offsets. Letters are read in either case and
  // blanks are skipped. An unknown letter such as H yields -1, and a sharp adds one without
  // wrapping, so B# gives 12.
  const Case cases[] = {
      {0, "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {0, " c e g ", {0, 4, 7}},
      {0, "C H", {0, -1}},
      {0, "E#", {5}},
      {0, "B#", {12}},
      {29, "", {0, 2, 3, 5, 7, 8, 11}},
      {27, "", {0, 2, 4, 5, 6, 8, 10}},
  };
  for (const auto& c : cases) EXPECT_EQ(ScaleOffsets(c.entry, c.user), c.expected) << c.entry << " " << c.user;
}

TEST(Catalogues, KeepTheirListedTexts) {
  EXPECT_EQ(InstrumentCatalogue[127], "127 Gunshot");
  EXPECT_EQ(InstrumentCatalogue[128], "128 Drums #1");
  EXPECT_EQ(DrumCatalogue[22], "Crash Cymbal");
  // Duplicate texts are kept: entries 14 and 22 read the same.
  EXPECT_EQ(DrumCatalogue[14], "Crash Cymbal");
  EXPECT_EQ(OptionCatalogue[17], "repeat 4-note figure");
  EXPECT_EQ(OptionCatalogue[18], "ostinato 1/2");
  EXPECT_EQ(ScaleCatalogue[48], " WholeTone  [C D E F# G# A#]");
}

TEST(NewComposition, SetsTheDefaults) {
  const Composition c = NewComposition();
  EXPECT_EQ(c.settings.structureString, "00102403690");
  EXPECT_EQ(c.settings.tempo, "120");
  EXPECT_TRUE(c.settings.scaleSelected[1]);
  // Exactly one scale is selected, the one at index 1.
  EXPECT_EQ(std::count(c.settings.scaleSelected.begin(), c.settings.scaleSelected.end(), true), 1);
  EXPECT_TRUE(c.settings.chordSelected[0]);
  EXPECT_EQ(c.orchestration.tracks[9].channel, "15");
  EXPECT_EQ(c.orchestration.tracks[14].channel, "10");
  // Track 14 uses channel 10 and instrument 128, the catalogue's Drums #1 entry.
  EXPECT_EQ(c.orchestration.tracks[14].instrument, 128);
  EXPECT_EQ(c.orchestration.tracks[2].channel, "3");
  EXPECT_FALSE(c.orchestration.tracks[15].on);
  EXPECT_EQ(c.orchestration.tracks[15].channel, "16");
  // The flag turns on the sixteenth track, which is off by default.
  EXPECT_TRUE(NewComposition(true).orchestration.tracks[15].on);
}

TEST(ClampToRange, RoundsHalfToEvenThenClamps) {
  EXPECT_EQ(ClampToRange("20", 40, 360), 40);
  EXPECT_EQ(ClampToRange("400", 40, 360), 360);
  // The allowed channels depend on the track: 16 clamps to 15 for track 2 but is kept for track
  // 15.
  EXPECT_EQ(ClampToRange("16", ChannelRange(2).low, ChannelRange(2).high), 15);
  EXPECT_EQ(ClampToRange("16", ChannelRange(15).low, ChannelRange(15).high), 16);
  // The half rounds to the even neighbour, 62 rather than 63. Empty text below yields the low
  // bound.
  EXPECT_EQ(ClampToRange("62.5", 0, 127), 62);
  EXPECT_EQ(ClampToRange("", 1, 15), 1);
}

}  // namespace
}  // namespace tessello
