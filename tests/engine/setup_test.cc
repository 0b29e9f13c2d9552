/*
 * Tests how SetUpComposition turns the editable settings of a Composition into the working
 * ComposeContext: structure codes, palettes, scale and chord tables, each track's kind, numbers
 * and limits, and the note strings. It also tests how TransformNoteStrings derives extra note
 * strings from the parsed ones. The SetUp fixture shares one fresh composition and context and
 * reaches settings and orchestration through references, so a test can change a setting and call
 * SetUpComposition again on the same context. Some tests rely on the context surviving between
 * calls, because the scale table and the note string transform carry over from one set-up to the
 * next.
 */
#include "engine/setup.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "model/field_string.h"
#include "support/voice_builders.h"

namespace tessello {
namespace {

class SetUp : public ::testing::Test {
 protected:
  Composition composition = NewComposition();
  ComposeContext context;
  CompositionSettings& settings = composition.settings;
  OrchestrationSettings& orchestration = composition.orchestration;
};

TEST_F(SetUp, StructureCodesKeepDigitsAndLetters) {
  const struct {
    std::string structure;
    std::string codes;
  } cases[] = {
      {"00102403690", " 0 0 1 0 2 4 0 3 6 9 0"},
      {"3 a-9", " 3 0 9"},
      {"AbZ", " 0 125"},
      {"  jK  ", " 910"},
      {"", ""},
  };
  // Codes are two-character fields. Digits keep their value, and letters in either case take their
  // place in the alphabet counted from 0, so 'A' gives ' 0' and 'Z' gives '25'. Spaces and '-' are
  // dropped, as the case '3 a-9' shows.
  for (const auto& c : cases) {
    settings.structureString = c.structure;
    SetUpComposition(composition, context);
    EXPECT_EQ(context.structureCodes, c.codes) << c.structure;
  }
}

TEST_F(SetUp, StructureCodesStopAfter101UsableCharacters) {
  settings.structureString = std::string(150, '7');
  // This gives 150 sevens with six unusable characters inserted at position 50. Only the first 101
  // usable characters give codes, so FieldCount sees 101 rather than 150.
  settings.structureString.insert(50, "--  --");
  SetUpComposition(composition, context);
  EXPECT_EQ(FieldCount(context.structureCodes), 101);
}

TEST_F(SetUp, PalettesFallBackWhenNothingIsSelected) {
  SetUpComposition(composition, context);  // defaults: scale 1, chord 0, no modifier
  EXPECT_EQ(context.scalePalette, " 1");
  EXPECT_EQ(context.chordPalette, " 0");
  EXPECT_EQ(context.modifierPalette, "");

  // With nothing selected at all, the palettes fall back to the same values as the defaults.
  settings.scaleSelected = {};
  settings.chordSelected = {};
  SetUpComposition(composition, context);
  EXPECT_EQ(context.scalePalette, " 1");
  EXPECT_EQ(context.chordPalette, " 0");
  EXPECT_FALSE(settings.scaleSelected[1]);  // the user's selection is untouched

  settings.scaleSelected[2] = settings.scaleSelected[10] = settings.scaleSelected[48] = true;
  settings.chordSelected[3] = settings.chordSelected[7] = true;
  settings.modifierSelected[0] = settings.modifierSelected[16] = true;
  SetUpComposition(composition, context);
  // Scale and chord palettes list the selected indices themselves in two-character fields, so 2,
  // 10 and 48 give ' 21048'.
  EXPECT_EQ(context.scalePalette, " 21048");
  EXPECT_EQ(context.chordPalette, " 3 7");
  EXPECT_EQ(context.modifierPalette, " 117");  // numbers are indices plus 1
}

TEST_F(SetUp, ScaleAndChordTablesCoverEveryEntry) {
  settings.userScale = "c e g";
  SetUpComposition(composition, context);
  // There is one table entry per scale. Entry 0 is built from userScale, so 'c e g' reads as pitch
  // classes 0, 4 and 7.
  ASSERT_EQ(context.scaleTable.size(), static_cast<std::size_t>(ScaleCount));
  EXPECT_EQ(context.scaleTable[0], " 0 4 7");
  EXPECT_EQ(context.scaleTable[28], " 0 2 4 5 7 911");
  // Chord entries may go past 11: chord 7 holds 0, 7 and 14.
  EXPECT_EQ(context.chordTable[7], " 0 714");
  EXPECT_EQ(context.chordTable[2], " 0 4 711");

  // The table is kept between set-ups only while the user's scale stays.
  settings.userScale = "d f# a";
  SetUpComposition(composition, context);
  EXPECT_EQ(context.scaleTable[0], " 2 6 9");
  // Entry 28 does not depend on the user's scale, so it is the same both times.
  EXPECT_EQ(context.scaleTable[28], " 0 2 4 5 7 911");
}

TEST_F(SetUp, TrackKindsFromSwitchInstrumentAndOption) {
  const struct {
    bool on;
    int instrument;
    int option;
    std::string kind;
    int program;
    int trackOption;
    std::string pitchMin, pitchMax;  // as the window shows them afterwards
  } cases[] = {
      {true, 5, 0, "GENERAL", 5, 0, "48", "71"},
      {true, 5, 14, "GENERAL", 5, 14, "48", "71"},
      {false, 40, 3, "DISABLED", 40, 3, "48", "71"},  // still filled when off
      {true, 130, 0, "DRUMS 2", 0, 0, "0", "127"},
      {false, 130, 0, "DISABLED", 0, 0, "48", "71"},
      {true, 128, 21, "OSTINATO 3/4", 0, 0, "0", "127"},  // ostinato replaces DRUMS
      {true, 5, 28, "OSTINATO 0/4", 5, 0, "48", "71"},
      {false, 5, 21, "DISABLED", 5, 0, "48", "71"},
  };
  // The cases show these rules. An instrument of 128 or more is a drum kit numbered from 128 (130
  // gives 'DRUMS 2'), with program 0 and the full 0 to 127 range. An ostinato option overrides
  // drums and leaves trackOption at 0. A switched-off track reads DISABLED, but its program and
  // option are filled as if it were on, while its range stays at 48 to 71.
  for (const auto& c : cases) {
    TrackSettings& track = orchestration.tracks[3];
    // Track 3 is reset to default settings for each case, so no case depends on the one before it.
    track = TrackSettings{};
    track.on = c.on;
    track.instrument = c.instrument;
    track.option = c.option;
    SetUpComposition(composition, context);
    SCOPED_TRACE(c.kind + " instrument " + std::to_string(c.instrument));
    EXPECT_EQ(context.trackKind[3], c.kind);
    EXPECT_EQ(context.trackInstrument[3], c.program);
    EXPECT_EQ(context.trackOption[3], c.trackOption);
    // The range is written back into the track's text fields as well as into the numbers in the
    // context.
    EXPECT_EQ(track.pitchMin, c.pitchMin);
    EXPECT_EQ(track.pitchMax, c.pitchMax);
    EXPECT_EQ(context.trackPitchMin[3], std::stoi(c.pitchMin));
    EXPECT_EQ(context.trackPitchMax[3], std::stoi(c.pitchMax));
  }
}

TEST_F(SetUp, TrackNumbersAndLimitsReadFromTheirTexts) {
  TrackSettings& track = orchestration.tracks[0];
  // Channel text is one-based: '10' becomes 9 in the context.
  track.channel = "10";
  // Surrounding spaces are ignored, here and in the tempo text.
  track.volume = " 100 ";
  track.pan = "12.5";  // halves go to the even neighbour
  track.expression = 2;
  // The two activity limits are read from text in the same way as the track numbers.
  orchestration.maxActiveNonOstinato = "7";
  orchestration.maxActiveOstinato = "3";
  settings.tempo = " 90";
  SetUpComposition(composition, context);
  EXPECT_EQ(context.trackChannel[0], 9);
  EXPECT_EQ(context.trackVolume[0], 100);
  EXPECT_EQ(context.trackPan[0], 12);
  EXPECT_EQ(context.trackExpression[0], 2);
  EXPECT_EQ(context.trackKind[15 - 1], "DRUMS 0");  // default track 15
  EXPECT_EQ(context.trackKind[15], "DISABLED");     // default track 16
  EXPECT_EQ(context.maxActiveNonOstinato, 7);
  EXPECT_EQ(context.maxActiveOstinato, 3);
  EXPECT_EQ(context.tempo, 90);
}

// A hand-edited file may hold any number; none may overflow the working tables.
TEST_F(SetUp, ExtremeLoadedNumbersSaturate) {
  TrackSettings& track = orchestration.tracks[0];
  // Values far outside the int range end at the nearest int limit instead of wrapping, in both
  // directions.
  track.channel = "-1e300";
  track.volume = "1e39";
  SetUpComposition(composition, context);
  EXPECT_EQ(context.trackChannel[0], std::numeric_limits<int>::min());
  EXPECT_EQ(context.trackVolume[0], std::numeric_limits<int>::max());
  track.channel = "1e300";
  SetUpComposition(composition, context);
  EXPECT_EQ(context.trackChannel[0], std::numeric_limits<int>::max());
}

TEST_F(SetUp, DrumPaletteHoldsPercussionKeys) {
  SetUpComposition(composition, context);
  // Each palette byte is a percussion key number; with nothing selected, the palette holds key 35
  // alone.
  EXPECT_EQ(context.drumPalette, std::string(1, char(35)));
  // Selection index i stands for key 35 + i, so indices 0, 3 and 46 give keys 35, 38 and 81.
  orchestration.drumSelected[0] = orchestration.drumSelected[3] = orchestration.drumSelected[46] = true;
  SetUpComposition(composition, context);
  EXPECT_EQ(context.drumPalette, (std::string{char(35), char(38), char(81)}));
}

TEST_F(SetUp, MaxSecondsOnlyWhenTheLimitIsOn) {
  settings.maxCompDuration = "500";
  SetUpComposition(composition, context);
  // While the limit is off, maxSeconds is 32767 whatever the duration text says.
  EXPECT_EQ(context.maxSeconds, 32767);
  settings.maxCompDurationEnabled = true;
  SetUpComposition(composition, context);
  EXPECT_EQ(context.maxSeconds, 500);
}

TEST_F(SetUp, TransformationTakesEffectOnTheSecondSetUp) {
  settings.useNoteStrings = true;
  // The two CRLF-separated lines parse as two note strings.
  settings.noteStringsText = "C D E F\r\nG A B";
  settings.noteStringTransform = "2";
  SetUpComposition(composition, context);
  // On the first set-up the count stays at the two parsed strings, although transform 2 has
  // already been read. Only the second set-up derives two more strings.
  EXPECT_EQ(context.noteStringCount, 2);
  EXPECT_EQ(context.noteStringTransform, 2);
  SetUpComposition(composition, context);
  EXPECT_EQ(context.noteStringCount, 4);

  settings.useNoteStrings = false;
  // Turning note strings off empties the list instead of keeping the earlier strings.
  SetUpComposition(composition, context);
  EXPECT_EQ(context.noteStringCount, 0);
}

// ---- TransformNoteStrings ---------------------------------------------------

int CountAfterTransform(std::initializer_list<Voice> strings, int transform) {
  // Loads the strings in order into a fresh context, runs one transform and returns the resulting
  // string count.
  ComposeContext context;
  for (const Voice& v : strings) context.noteStrings[context.noteStringCount++] = v;
  context.noteStringTransform = transform;
  TransformNoteStrings(context);
  return context.noteStringCount;
}

TEST(TransformNoteStrings, EachBitAddsOrderedPairs) {
  const Voice four = MakeVoice({0, 2, 4, 5}, {24, 24, 24, 24});
  const Voice three = MakeVoice({7, 9, 11}, {24, 24, 24});
  const Voice single = MakeVoice({0}, {24});
  const struct {
    std::initializer_list<Voice> strings;
    int transform;
    int count;
  } cases[] = {
      {{four, three}, 0, 2},
      {{four, three}, 1, 2},
      {{four, three}, 2, 4},
      {{four, three}, 4, 4},
      {{four, three}, 6, 6},
      {{four, three}, 7, 6},
      {{four, single}, 2, 4},
      {{four, single}, 4, 2},  // a one-event first half joins nothing
      {{four}, 1, 1},
      {{four}, 2, 3},
      {{four}, 4, 3},
      {{four}, 6, 3},
      {{}, 6, 0},
  };
  // Bit 1 adds nothing. Bits 2 and 4 each add two strings for the first pair, so 6 adds four. A
  // lone string gains two strings from either bit, but no more when both bits are set.
  for (const auto& c : cases) {
    EXPECT_EQ(CountAfterTransform(c.strings, c.transform), c.count)
        << c.strings.size() << " strings, transform " << c.transform;
  }
}

TEST(TransformNoteStrings, BorrowsPitchesRepeatingTheHeadOfTheShorterString) {
  const struct {
    int la;
    Bytes pitches;
  } cases[] = {
      {10, {60, 62, 60, 62, 60, 62, 60, 62, 60, 62}},
      {7, {60, 62, 60, 62, 60, 62, 60}},
      {3, {60, 62, 64}},
      {2, {60, 62}},
  };
  for (const auto& c : cases) {
    ComposeContext context;
    Voice a;
    // String a has pitches 0 to la-1, durations 6+k and velocities 90+k, so any pitch of 60 or
    // above must come from the partner.
    for (int k = 0; k < c.la; ++k) a.Append(k, 6 + k, 90 + k);
    context.noteStrings[0] = a;
    context.noteStrings[1] = MakeVoice({60, 62, 64}, {24, 24, 24});
    context.noteStringCount = 2;
    context.noteStringTransform = 2;
    TransformNoteStrings(context);
    const Voice& derived = context.noteStrings[2];
    // With la 10 or 7, the derived string alternates 60 and 62 over all la events; with la 3 or 2,
    // it takes the partner's pitches in order.
    EXPECT_EQ(derived.pitches, c.pitches) << "la " << c.la;
    EXPECT_EQ(derived.durations, a.durations);
    EXPECT_EQ(derived.velocities, a.velocities);
  }
}

TEST(TransformNoteStrings, OneNotePartnerGivesEveryEventItsPitch) {
  ComposeContext context;
  context.noteStrings[0] = MakeVoice({0, 2, 4, 5, 7}, {24, 24, 24, 24, 24});
  context.noteStrings[1] = MakeVoice({9}, {48});
  context.noteStringCount = 2;
  context.noteStringTransform = 2;
  TransformNoteStrings(context);
  // The partner's only pitch, 9, lands on all five events of the first string. The reverse string
  // gets the first string's first pitch, 0, with the partner's duration of 48.
  EXPECT_EQ(context.noteStrings[2].pitches, (Bytes{9, 9, 9, 9, 9}));
  EXPECT_EQ(context.noteStrings[3].pitches, (Bytes{0}));
  EXPECT_EQ(context.noteStrings[3].durations, (Bytes{48}));
}

TEST(TransformNoteStrings, JoinsFirstHalfWithSecondHalf) {
  ComposeContext context;
  context.noteStrings[0] = MakeVoice({1, 2, 3, 4}, {24, 24, 24, 24});
  context.noteStrings[1] = MakeVoice({60, 61, 62}, {24, 24, 24});
  context.noteStringCount = 2;
  context.noteStringTransform = 4;
  TransformNoteStrings(context);
  // Traced: {1,2} from the front of string 0 followed by {61,62} from the back of string 1, and
  // {60,61} from the front of string 1 followed by {3,4}.
  EXPECT_EQ(context.noteStrings[2].pitches, (Bytes{1, 2, 61, 62}));
  EXPECT_EQ(context.noteStrings[3].pitches, (Bytes{60, 61, 3, 4}));
}

TEST(TransformNoteStrings, LoneStringSwapsTheRhythmsOfItsHalves) {
  ComposeContext context;
  context.noteStrings[0] = MakeVoice({1, 2, 3, 4}, {12, 12, 24, 48}, 70);
  context.noteStringCount = 1;
  context.noteStringTransform = 2;
  TransformNoteStrings(context);
  ASSERT_EQ(context.noteStringCount, 3);
  // The four events split into {1} and {2,3,4}, and each part takes its durations from the other
  // end: {48} and {12,12,24}. The velocity of 70 is unchanged.
  EXPECT_EQ(context.noteStrings[1], MakeVoice({1}, {48}, 70));
  EXPECT_EQ(context.noteStrings[2], MakeVoice({2, 3, 4}, {12, 12, 24}, 70));

  context.noteStrings[0] = MakeVoice({5}, {24});
  context.noteStringCount = 1;
  TransformNoteStrings(context);
  ASSERT_EQ(context.noteStringCount, 3);
  // A one-event string yields an empty first part and a copy of itself, and the empty part still
  // counts.
  EXPECT_EQ(context.noteStrings[1], EmptyVoice);  // kept, although empty
  EXPECT_EQ(context.noteStrings[2], MakeVoice({5}, {24}));
}

TEST(TransformNoteStrings, StopsWhenTheListIsFull) {
  const struct {
    int parsed;
    int count;
  } cases[] = {{30, 255}, {254, 255}, {256, 257}, {257, 257}};
  for (const auto& c : cases) {
    ComposeContext context;
    // Every string has two events, so any pair can be joined; pitches wrap at 100.
    for (int i = 0; i < c.parsed; ++i) context.noteStrings[i] = MakeVoice({i % 100, 1}, {24, 24});
    context.noteStringCount = c.parsed;
    context.noteStringTransform = 6;
    TransformNoteStrings(context);
    // From 30 or 254 parsed strings the count ends at 255; from 256 or 257 it ends at 257.
    EXPECT_EQ(context.noteStringCount, c.count) << c.parsed << " parsed";
    // The string array keeps its fixed size of MaxNoteStrings.
    EXPECT_EQ(context.noteStrings.size(), static_cast<std::size_t>(MaxNoteStrings));
  }
}

}  // namespace
}  // namespace tessello
