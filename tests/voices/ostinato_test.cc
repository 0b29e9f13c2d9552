/*
 * Tests the ostinato pipeline in its order of use. An "OSTINATO" mode string is parsed into a
 * period and a note value, OstinatoUnit turns these into a unit length, and BuildOstinato repeats
 * a figure at that unit over a target length with accents. ChooseActiveOstinatoTracks then picks a
 * window of tracks from two signals and a limit. The parse cases fix the order in which separators
 * are preferred, the rounding and the accepted range, and the build cases fix how the last note
 * fills an uneven length.
 */
#include "voices/ostinato.h"
#include "support/voice_builders.h"

#include <gtest/gtest.h>

#include <string>

namespace tessello {
namespace {

// Velocities BuildOstinato writes for plain and accented notes when the period is positive.
constexpr int Normal = 80;
constexpr int Accent = 110;

// Defaults to velocity 90 so that source velocities can be told apart from Normal and Accent.
Voice Make(std::initializer_list<int> pitches, std::initializer_list<int> durations, int velocity = 90) {
  return MakeVoice(pitches, durations, velocity);
}

TEST(ParseOstinatoMode, ReadsPeriodAndNoteValueAtFirstSeparator) {
  struct Case { const char* kind; int period, value; };
  // Case does not matter and surrounding spaces are trimmed. A non-number reads as 0, and negative
  // periods are kept.
  const Case cases[] = {
      {"OSTINATO 3/4", 3, 4},    {"OSTINATO 3:4", 3, 4},    {"OSTINATO 3 4", 3, 4},
      {"  ostinato 1/2 ", 1, 2}, {"OSTINATO 0/3", 0, 3},    {"OSTINATO 6/8", 6, 8},
      // ":" wins over "/", and "/" over a space.
      {"OSTINATO 2:8/4", 2, 8}, {"OSTINATO 2 /4", 2, 4},   {"OSTINATO 4 8:2", 4, 2},
      // Numbers are rounded halves to even.
      {"OSTINATO 2.5/4", 2, 4},  {"OSTINATO 3.5/8", 4, 8},  {"OSTINATO 1/95.5", 1, 96},
      {"OSTINATO x/4", 0, 4},    {"OSTINATO -1/4", -1, 4},
  };
  for (const Case& c : cases) {
    const auto mode = ParseOstinatoMode(c.kind);
    ASSERT_TRUE(mode.has_value()) << c.kind;
    EXPECT_EQ(mode->period, c.period) << c.kind;
    EXPECT_EQ(mode->value, c.value) << c.kind;
  }
}

TEST(ParseOstinatoMode, RefusesModesWithoutAPlayableNoteValue) {
  // A value of 97 is refused while 96 is accepted, and 0.5 is refused because it rounds to 0. A
  // mode with no separator, or with nothing after the separator, is also refused.
  for (const char* kind : {"OSTINATO", "OSTINATO 34", "OSTINATO 0/0", "OSTINATO 1/97",
                           "OSTINATO 2/0.5", "OSTINATO 1/", "GENERAL", "DRUMS 1"}) {
    EXPECT_FALSE(ParseOstinatoMode(kind).has_value()) << kind;
  }
}

TEST(OstinatoUnit, IsNoteLengthOrDurationDivisor) {
  // With a positive period the unit is 96 divided by the note value: 96 / 2 = 48, and 96 / 96 = 1.
  EXPECT_EQ(OstinatoUnit({1, 2}), 48);
  EXPECT_EQ(OstinatoUnit({2, 4}), 24);
  EXPECT_EQ(OstinatoUnit({4, 8}), 12);
  EXPECT_EQ(OstinatoUnit({1, 96}), 1);
  // Period 0 returns the value itself, which BuildOstinato then uses to divide each note's own
  // length. A negative value also comes back unchanged.
  EXPECT_EQ(OstinatoUnit({0, 3}), 3);
  EXPECT_EQ(OstinatoUnit({2, -4}), -4);
}

TEST(BuildOstinato, RepeatsFigureInSteadyRhythmAndAccentsEveryNth) {
  // Three figure notes cycle at 24 units over 240, which gives 10 events, and every second event
  // is accented. The source lengths 12, 30 and 7 are ignored.
  const Voice built = BuildOstinato(Make({60, 64, 67}, {12, 30, 7}), 2, 24, 240, Normal, Accent);
  ASSERT_EQ(built.size(), 10);
  EXPECT_EQ(VoiceDuration(built), 240);
  EXPECT_EQ(built.pitches, (Bytes{60, 64, 67, 60, 64, 67, 60, 64, 67, 60}));
  EXPECT_EQ(built.durations, Bytes(10, 24));
  for (int i = 0; i < built.size(); ++i) {
    EXPECT_EQ(built.velocities[i], (i + 1) % 2 == 0 ? Accent : Normal) << "event " << i + 1;
  }
}

TEST(BuildOstinato, CutsLastNoteToFillAnUnevenLength) {
  const Voice built = BuildOstinato(Make({60, 62}, {24, 24}), 3, 48, 100, Normal, Accent);
  // 48 + 48 would leave 4 units, so the second note stretches to 52. The third note, which would
  // carry the accent, never comes.
  EXPECT_EQ(built.durations, (Bytes{48, 52}));
  EXPECT_EQ(built.velocities, (Bytes{Normal, Normal}));
}

TEST(BuildOstinato, PeriodZeroDividesOwnDurationsAndAccentsLastNote) {
  // Period 0 divides each length by 2, which gives 12 and 6. The last note stretches to fill 26 -
  // 18 = 8. Source velocity 70 is kept and only the last note is accented.
  const Voice built = BuildOstinato(Make({60, 64, 67}, {24, 12, 4}, 70), 0, 2, 26, Normal, Accent);
  EXPECT_EQ(built.durations, (Bytes{12, 6, 8}));
  EXPECT_EQ(built.velocities, (Bytes{70, 70, Accent}));

  const Voice doubled = BuildOstinato(Make({60, 64}, {24, 24}, 70), 0, 4, 48, Normal, Accent);
  // Each 24 divided by 4 gives 6, so the figure lasts 12 units and repeats four times to fill 48.
  EXPECT_EQ(doubled.durations, (Bytes{6, 6, 6, 6, 6, 6, 6, 6}));
  EXPECT_EQ(doubled.velocities.back(), Accent);
  EXPECT_EQ(doubled.velocities[3], 70);
}

TEST(BuildOstinato, KeepsTrailingRestsAtUnitLength) {
  // Trailing rests take the unit length and stay in place, so 12 + 12 + 12 fills the 36 units.
  const Voice built = BuildOstinato(Make({60, RestPitch, RestPitch}, {24, 12, 36}), 4, 12, 36, Normal, Accent);
  EXPECT_EQ(built.pitches, (Bytes{60, RestPitch, RestPitch}));
  EXPECT_EQ(built.durations, (Bytes{12, 12, 12}));
}

TEST(BuildOstinato, EmptyForUnplayableInput) {
  const Voice source = Make({60}, {24});
  // A negative period, an empty figure, a zero length, and a negative or zero unit each give an
  // empty voice.
  EXPECT_EQ(BuildOstinato(source, -1, 24, 96, Normal, Accent), EmptyVoice);
  EXPECT_EQ(BuildOstinato(EmptyVoice, 2, 24, 96, Normal, Accent), EmptyVoice);
  EXPECT_EQ(BuildOstinato(source, 2, 24, 0, Normal, Accent), EmptyVoice);
  EXPECT_EQ(BuildOstinato(source, 2, -4, 96, Normal, Accent), EmptyVoice);
  EXPECT_EQ(BuildOstinato(source, 2, 0, 96, Normal, Accent), EmptyVoice);
}

TEST(ChooseActiveOstinatoTracks, WindowSizeFollowsShapedSignalAndLimit) {
  const std::vector<int> tracks{3, 5, 7, 9, 11};
  struct Case { int max; float x, y; int q; std::vector<int> expected; };
  const Case cases[] = {
      {2, 0.9f, 0.0f, 1, {3, 5}},            // a = Int(1 + 2 * 0.81) = 2
      {0, 0.9f, 0.0f, 1, {3}},               // the limit 0 still lets one play
      {0, 0.9f, 0.0f, 0, {}},
      {15, 0.25f, 0.0f, 0, {3, 5, 7}},       // sqrt: Int(6 * 0.5) = 3
      {15, 0.999f, 0.0f, 1, {3, 5, 7, 9, 11}},
      {15, 0.0f, 0.5f, 0, {}},
      {15, 0.0f, 0.5f, 1, {7}},              // start Int(0.5 * 5) = 2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseActiveOstinatoTracks(tracks, c.max, c.x, c.y, c.q), c.expected)
        << "max " << c.max << " x " << c.x << " y " << c.y << " q " << c.q;
  }
}

TEST(ChooseActiveOstinatoTracks, WindowWrapsAroundListEnd) {
  const std::vector<int> tracks{3, 5, 7, 9, 11};
  // The window starts at Int(0.8 * 5) = 4, track 11, and wraps to 3 and 5.
  EXPECT_EQ(ChooseActiveOstinatoTracks(tracks, 3, 0.99f, 0.8f, 1), (std::vector<int>{11, 3, 5}));
  // A window larger than the doubled list stops at its end.
  EXPECT_EQ(ChooseActiveOstinatoTracks({4, 6}, 2, 1.9f, 0.9f, 1), (std::vector<int>{6, 4, 6}));
  EXPECT_TRUE(ChooseActiveOstinatoTracks({}, 5, 0.9f, 0.2f, 1).empty());
}

}  // namespace
}  // namespace tessello
