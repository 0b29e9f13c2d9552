/*
 * Tests the turning of a voice into a drum line, the contour line that spreads pitches over 0-127,
 * and DrumSource's choice of source pattern by signal. DrumVoice takes a palette of drum keys, a
 * cycle value, tempo timing and a SeededGenerator. The Drums helper fixes the seed at 7 and the
 * timing, so results depend only on pitch, duration, palette, cycle and tempo. The expected arrays
 * pin down how pitch picks a drum, how many roll strokes a note gets, how they fade, and how many
 * draws are taken.
 */
#include "voices/drums.h"
#include "support/voice_builders.h"

#include <gtest/gtest.h>

#include <string>

namespace tessello {
namespace {

Voice Make(std::initializer_list<int> pitches, std::initializer_list<int> durations, int velocity = 90) {
  return MakeVoice(pitches, durations, velocity);
}

// Percussion keys 35-38, as the palette holds them.
const std::string FourDrums{'\x23', '\x24', '\x25', '\x26'};

Voice Drums(const Voice& voice, std::string_view palette = FourDrums, int cycle = 0, int tempo = 120) {
  SeededGenerator generator;
  generator.Reseed(7.0f);
  return DrumVoice(voice, palette, cycle, DrumTiming{tempo, 110, 80}, generator);
}

// With four drums, each run of 8 pitches selects the next drum, and the pattern repeats every 32
// pitches. So 32 gives 35 again, and 127 = 3*32 + 31 gives 38.
TEST(DrumVoice, LowPitchesSelectEarlyDrumsFourTimesOverTheRange) {
  struct Case { int pitch, drum; };
  for (const Case c : {Case{0, 35}, Case{7, 35}, Case{8, 36}, Case{15, 36}, Case{16, 37}, Case{23, 37},
                       Case{24, 38}, Case{31, 38}, Case{32, 35}, Case{39, 35}, Case{127, 38}}) {
    EXPECT_EQ(Drums(Make({c.pitch}, {96})).pitches[0], c.drum) << "pitch " << c.pitch;
  }
}

// Stroke count grows with pitch: 0 gives one stroke, 32 two, 64 three, 100 four. Every stroke but
// the last is 4 units, and the last takes the rest of 96. The last velocity is always 50, while
// the first rises from 80 to 95 as strokes are added.
TEST(DrumVoice, HigherNotesRollWithMoreStrokesFadingToBelowNormal) {
  struct Case { int pitch; Bytes durations, velocities; };
  const Case cases[] = {
      {0, {96}, {50}},
      {32, {4, 92}, {80, 50}},
      {64, {4, 4, 88}, {90, 70, 50}},
      {100, {4, 4, 4, 84}, {95, 80, 65, 50}},
  };
  for (const Case& c : cases) {
    const Voice drums = Drums(Make({c.pitch}, {96}));
    EXPECT_EQ(drums.durations, c.durations) << "pitch " << c.pitch;
    EXPECT_EQ(drums.velocities, c.velocities) << "pitch " << c.pitch;
    EXPECT_EQ(drums.pitches, Bytes(c.durations.size(), 35)) << "pitch " << c.pitch;
  }
}

// At tempo 120 a roll piece is 4 units, at 60 it is 2. A 10-unit note fits two strokes. A 2-unit
// note at high pitch becomes a single rest keeping its duration and velocity 90.
TEST(DrumVoice, RollPiecesShrinkWithTempoAndShortNotesTakeFewerStrokes) {
  struct Case { int pitch, duration, tempo; Bytes pitches, durations, velocities; };
  const Case cases[] = {
      {100, 24, 120, {38, 38, 38, 38}, {4, 4, 4, 12}, {95, 80, 65, 50}},
      {100, 24, 60, {38, 38, 38, 38}, {2, 2, 2, 18}, {95, 80, 65, 50}},
      {100, 24, 240, {38, 38}, {9, 15}, {80, 50}},  // piece 9: only two fit
      {100, 10, 120, {38, 38}, {4, 6}, {80, 50}},
      {100, 2, 120, {RestPitch}, {2}, {90}},
      {10, 3, 120, {RestPitch}, {3}, {90}},         // too short for one piece: a rest at the note's velocity
  };
  for (const Case& c : cases) {
    const Voice drums = Drums(Make({c.pitch}, {c.duration}), std::string(4, '\x26'), 0, c.tempo);
    EXPECT_EQ(drums.pitches, c.pitches) << c.pitch << "/" << c.duration << " at " << c.tempo;
    EXPECT_EQ(drums.durations, c.durations) << c.pitch << "/" << c.duration << " at " << c.tempo;
    EXPECT_EQ(drums.velocities, c.velocities) << c.pitch << "/" << c.duration << " at " << c.tempo;
  }
}

// With cycle 1, each stroke takes the next palette key, starting at the one the pitch selects and
// wrapping. Pitch 120 selects 38, then 35, 36, 37. With cycle 0, every stroke repeats the selected
// key.
TEST(DrumVoice, CycleWalksStrokesThroughPaletteAndWraps) {
  EXPECT_EQ(Drums(Make({100}, {24}), FourDrums, 1).pitches, (Bytes{35, 36, 37, 38}));
  EXPECT_EQ(Drums(Make({120}, {24}), FourDrums, 1).pitches, (Bytes{38, 35, 36, 37}));
  EXPECT_EQ(Drums(Make({120}, {24}), FourDrums, 0).pitches, (Bytes{38, 38, 38, 38}));
}

// The zero-length event is dropped, leaving three. All three, including pitch 200, come out as
// rests with velocity 0. The generator must have advanced exactly three draws, one per remaining
// event.
TEST(DrumVoice, RestsStayRestsAndStillDrawOncePerCleanedEvent) {
  const Voice rests = Make({RestPitch, 200, RestPitch, RestPitch}, {24, 12, 0, 48}, 70);
  SeededGenerator generator;
  generator.Reseed(3.0f);
  SeededGenerator expected = generator;
  for (int i = 0; i < 3; ++i) expected.Draw();

  const Voice drums = DrumVoice(rests, FourDrums, 0, DrumTiming{}, generator);
  EXPECT_EQ(drums.pitches, (Bytes{RestPitch, RestPitch, RestPitch}));
  EXPECT_EQ(drums.durations, (Bytes{24, 12, 48}));
  EXPECT_EQ(drums.velocities, (Bytes{0, 0, 0}));
  EXPECT_EQ(generator.state(), expected.state());
}

TEST(DrumVoice, ExchangeFallsOnResultPositionsOfTheSourceIndex) {
  // A four-stroke roll walking the palette, then one stroke: the exchange of
  // the second event swaps the roll's first two strokes, not the last hits.
  const Voice line = Make({100, 0}, {24, 24});
  int swapped = 0;
  int kept = 0;
  for (int seed = 1; seed <= 40; ++seed) {
    SeededGenerator generator;
    generator.Reseed(static_cast<float>(seed));
    // The preview copy repeats the generator's draws, so the second draw, when below 0.33, tells
    // whether the exchange must happen.
    SeededGenerator preview = generator;
    preview.Draw();
    const bool exchange = preview.Draw() < 0.33f;

    const Voice drums = DrumVoice(line, FourDrums, 1, DrumTiming{}, generator);
    EXPECT_EQ(drums.pitches, exchange ? (Bytes{36, 35, 37, 38, 35}) : (Bytes{35, 36, 37, 38, 35}))
        << "seed " << seed;
    EXPECT_EQ(drums.velocities, (Bytes{95, 80, 65, 50, 50})) << "seed " << seed;
    ++(exchange ? swapped : kept);
  }
  // Forty seeds must include both outcomes, so each branch is checked.
  EXPECT_GT(swapped, 0);
  EXPECT_GT(kept, 0);
}

// With 40 drums, the selection is the pitch modulo the palette size: 100 gives index 20, and 127
// gives index 7. Pitch 79 gives index 39 and three strokes, and cycle 1 wraps them to 35 and 36.
TEST(DrumVoice, PaletteAbove32DrumsSelectsOneDrumPerSemitone) {
  std::string palette;
  for (int i = 0; i < 40; ++i) palette.push_back(static_cast<char>(35 + i));
  EXPECT_EQ(Drums(Make({100}, {96}), palette).pitches[0], 35 + 20);
  EXPECT_EQ(Drums(Make({127}, {96}), palette).pitches[0], 35 + 7);
  EXPECT_EQ(Drums(Make({79}, {96}), palette, 1).pitches, (Bytes{35 + 39, 35, 36}));
}

// The lowest sounding pitch maps to 0 and the highest to 127. 66, halfway between 60 and 72, gives
// 63. Rests and durations are kept. When all sounding pitches are equal, they map to 0.
TEST(ContourLine, SpreadsSoundingPitchesOverFullRange) {
  const Voice contour = ContourLine(Make({60, RestPitch, 72, 66}, {24, 12, 24, 6}));
  EXPECT_EQ(contour.pitches, (Bytes{0, RestPitch, 127, 63}));
  EXPECT_EQ(contour.durations, (Bytes{24, 12, 24, 6}));
  EXPECT_EQ(ContourLine(Make({50, RestPitch, 50}, {24, 24, 24})).pitches, (Bytes{0, RestPitch, 0}));
}

TEST(DrumSource, SignalChoosesSectionContourOrRepeatedLatestPattern) {
  const Voice section = Make({0, 127, 40, 90, 10, 60, 127}, {24, 24, 48, 24, 24, 32, 24});  // 200 units
  const Voice latest = Make({10, 20, 30, 40}, {24, 24, 24, 24});

  struct Case { float y; Bytes pitches, durations; };
  // Repeats fill the section's 200 units. For k = 2, two passes of 96 give 192, so the last note
  // is lengthened to 32. For k = 3, the 48-unit half is stretched to 50 as 24 + 26 and played four
  // times. For k = 6 and 7, one note fills the span as eight of 25.
  const Case cases[] = {
      {0.0f, section.pitches, section.durations},                   // k = 1
      {0.15f, {10, 20, 30, 40, 10, 20, 30, 40}, {24, 24, 24, 24, 24, 24, 24, 32}},  // k = 2: uncut
      {0.3f, {10, 20, 10, 20, 10, 20, 10, 20}, {24, 26, 24, 26, 24, 26, 24, 26}},   // k = 3: half, stretched
      {0.45f, section.pitches, section.durations},                  // k = 4
      {0.6f, section.pitches, section.durations},                   // k = 5
      {0.75f, Bytes(8, 10), Bytes(8, 25)},                          // k = 6: one note
      {0.9f, Bytes(8, 10), Bytes(8, 25)},                           // k = 7
  };
  for (const Case& c : cases) {
    const Voice source = DrumSource(section, latest, c.y);
    EXPECT_EQ(source.pitches, c.pitches) << "y " << c.y;
    EXPECT_EQ(source.durations, c.durations) << "y " << c.y;
  }
}

// An empty pattern comes back empty. A pattern whose notes all last 0 is returned as it is, since
// its length is 0.
TEST(DrumSource, PatternWithoutLengthIsNotRepeated) {
  const Voice section = Make({0, 127}, {48, 48});
  EXPECT_EQ(DrumSource(section, EmptyVoice, 0.15f), EmptyVoice);
  EXPECT_EQ(DrumSource(section, EmptyVoice, 0.3f), EmptyVoice);
  const Voice silent = Make({30, 40}, {0, 0});
  EXPECT_EQ(DrumSource(section, silent, 0.15f), silent);
}

}  // namespace
}  // namespace tessello
