/*
 * Tests the planning arithmetic of a Compose and the plan it records. Small tables pin
 * PhraseCount, NoteCount and SectionRepeatCount to worked values. CodeValues and Signals are
 * checked on how structure fields become scaled signals. ClassifyTracks and PlayingWindow are
 * checked on how track-kind strings become general, ostinato and drum lists, and on which general
 * tracks play. The ComposedPlan tests run ComposeEvents on fixed settings and walk context.plan.
 * Sections must tile the piece from tick 0 with no gaps, phrases must tile each section, and the
 * last section must end where the longest track voice ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/compose.h"
#include "engine/piece_plan.h"
#include "engine/signals.h"
#include "engine/track_lists.h"
#include "midi/midi_writer.h"
#include "model/field_string.h"

namespace tessello {
namespace {

// Builds a structure string from field values through AppendField, so each case can state its
// fields as plain numbers.
std::string Fields(std::initializer_list<int> values) {
  std::string fields;
  for (int v : values) AppendField(fields, v);
  return fields;
}

TEST(PhraseCount, RepetitionKeepsPowersOfTwoOthersKeepTheCount) {
  struct Case {
    int fields;
    float signal;
    int form;
    int phrases;
  } cases[] = {
      {10, 0.0f, FormRepetition, 1},  {10, 0.15f, FormRepetition, 2}, {10, 0.25f, FormRepetition, 2},
      {10, 0.35f, FormRepetition, 4}, {10, 0.65f, FormRepetition, 4}, {10, 0.75f, FormRepetition, 8},
      {20, 0.8f, FormRepetition, 16}, {60, 0.9f, FormRepetition, 16}, {10, 0.65f, -1, 4},
      {10, 0.65f, FormSimple, 7},     {10, 0.65f, FormExtended, 7},
  };
  // Under FormRepetition the expected counts are only 1, 2, 4, 8 or 16. With 10 fields and signal
  // 0.65 that gives 4, where FormSimple and FormExtended keep 7. Form -1 gives 4, the same as
  // repetition.
  for (const Case& c : cases) {
    EXPECT_EQ(PhraseCount(c.fields, c.signal, c.form), c.phrases)
        << c.fields << " fields, signal " << c.signal << ", form " << c.form;
  }
}

TEST(NoteCount, FollowsTheFormAndStaysWithinPhraseAndSectionLimits) {
  struct Case {
    int fields;
    float signal;
    int form;
    int phrases;
    int notes;
  } cases[] = {
      {11, 0.5f, FormSimple, 1, 6},       // Int(11 x 0.5 + 1)
      {11, 0.25f, FormExtended, 1, 6},    // Int(2 x 0.25 x 11 + 1)
      {11, 0.8f, FormExtended, 1, 17},    // Int(11 ^ 1.2)
      {11, 0.25f, FormRepetition, 1, 6},  // Int(0.5 x 11 + 1)
      {11, 0.25f, -1, 1, 6},
      {101, 0.9f, FormSimple, 1, 40},    // at most 40 a phrase
      {101, 0.9f, FormSimple, 16, 20},   // 40 x 16 > 320: 320 div 16
      {101, 0.9f, FormExtended, 9, 35},  // 320 div 9
  };
  // Form -1 is expected to count like FormRepetition, giving 6 for 11 fields at signal 0.25.
  for (const Case& c : cases) {
    EXPECT_EQ(NoteCount(c.fields, c.signal, c.form, c.phrases), c.notes)
        << c.fields << " fields, signal " << c.signal << ", form " << c.form;
  }
}

TEST(SectionRepeatCount, OnlyRepetitionRepeatsAndTheLastPositionDropsTheSection) {
  // Position Int-rounded from signal x 9 + 1 into "112222344"; position 10 gives 0.
  EXPECT_EQ(SectionRepeatCount(FormRepetition, 2, 0.0f), 1);
  EXPECT_EQ(SectionRepeatCount(FormRepetition, 2, 0.2f), 2);
  EXPECT_EQ(SectionRepeatCount(FormRepetition, 2, 0.7f), 3);
  // Worked case: 0.85 x 9 + 1 = 8.65 rounds to 9, and position 9 of "112222344" is 4.
  EXPECT_EQ(SectionRepeatCount(FormRepetition, 2, 0.85f), 4);
  // Form -1 repeats like FormRepetition.
  EXPECT_EQ(SectionRepeatCount(-1, 2, 0.85f), 4);
  EXPECT_EQ(SectionRepeatCount(FormRepetition, 2, 0.999f), 0);
  // Rounded to the nearest position, not cut: 7.48 gives 7, 7.57 gives 8.
  EXPECT_EQ(SectionRepeatCount(FormRepetition, 2, 0.72f), 3);
  EXPECT_EQ(SectionRepeatCount(FormRepetition, 2, 0.73f), 4);
  // A second argument of -1 gives one play at the same signal where 2 gave 4.
  EXPECT_EQ(SectionRepeatCount(FormRepetition, -1, 0.85f), 1);
  for (float signal : {0.0f, 0.5f, 0.85f, 0.999f}) {
    EXPECT_EQ(SectionRepeatCount(FormSimple, 2, signal), 1);
    EXPECT_EQ(SectionRepeatCount(FormExtended, 2, signal), 1);
  }
}

TEST(CodeValues, OneFieldOfNineOrMoreWidensTheWholeScale) {
  // While every field is below 9 the divisor is 9.1. One field of 9 switches the divisor to 25.1
  // for every field, so the 4 reads 4/25.1, about 0.16, instead of 4/9.1, about 0.44. Indexes are
  // 0-based: at(1) is the second field.
  const CodeValues narrow(Fields({0, 4, 8}));
  EXPECT_FLOAT_EQ(narrow.at(1), 4.0f / 9.1f);
  EXPECT_FLOAT_EQ(narrow.at(2), 8.0f / 9.1f);
  const CodeValues wide(Fields({0, 4, 8, 9}));
  EXPECT_FLOAT_EQ(wide.at(1), 4.0f / 25.1f);
  const CodeValues letters(Fields({0, 25}));
  EXPECT_FLOAT_EQ(letters.at(1), 25.0f / 25.1f);
  // Positions outside the structure read 0.
  EXPECT_EQ(narrow.at(3), 0.0f);
  EXPECT_EQ(narrow.at(-1), 0.0f);
}

TEST(CodeValues, KeepsTheFirst101Fields) {
  std::string fields;
  // There are 150 fields valued 0 to 8, so only the cut to MaxStructureFields is tested, not the
  // wider divisor.
  for (int i = 0; i < 150; ++i) AppendField(fields, i % 9);
  const CodeValues codes(fields);
  EXPECT_EQ(codes.fieldCount(), MaxStructureFields);
  EXPECT_EQ(codes.at(101), 0.0f);
}

TEST(Signals, PositionGroupsMirrorAndComplement) {
  const CodeValues codes(Fields({1, 2, 3, 4, 5}));
  Signals signals;
  // ReadPosition fills four signals from index 8: the field at position 2, its complement 0.999
  // minus it, the field at the mirrored position, and that field's complement.
  signals.ReadPosition(8, codes, 2);
  EXPECT_FLOAT_EQ(signals.value[8], 3.0f / 9.1f);
  EXPECT_FLOAT_EQ(signals.value[9], 0.999f - 3.0f / 9.1f);
  EXPECT_FLOAT_EQ(signals.value[10], 5.0f / 9.1f);  // mirrored: position 5 - 2 + 1
  EXPECT_FLOAT_EQ(signals.value[11], 0.999f - 5.0f / 9.1f);
  // The mirror of position 1 lies past the last field.
  signals.ReadPosition(0, codes, 1);
  EXPECT_EQ(signals.value[2], 0.0f);
  // A field past the end reads 0, so its complement is exactly 0.999.
  EXPECT_FLOAT_EQ(signals.value[3], 0.999f);
  EXPECT_EQ(signals.Of(-1), 0.0f);
}

TEST(StructurePosition, TruncatesTheDoubleQuotient) {
  // (s + 1) / n x n in double precision is sometimes just below s + 1.
  int below = 0;
  for (int n = 1; n <= 101; ++n) {
    for (int s = 0; s < n; ++s) {
      // Each call must give s + 1 or s; the counter then proves that s occurs at least once among
      // the 5151 pairs.
      const int j = StructurePosition(s, n, n);
      EXPECT_TRUE(j == s + 1 || j == s) << s << " of " << n;
      below += j == s;
    }
  }
  EXPECT_GT(below, 0);
}

TEST(ChanceExponent, OffIsOneOtherwiseShapedFromTheSquare) {
  Signals signals;
  signals.value[2] = 0.5f;  // x = 0.25
  signals.value[3] = 0.9f;  // x = 0.81
  EXPECT_EQ(ChanceExponent(signals, -1), 1.0f);
  // The expected values are 0.75 at x 0.25, and twice x, 1.62, at x 0.81.
  EXPECT_FLOAT_EQ(ChanceExponent(signals, 2), 0.75f);
  EXPECT_FLOAT_EQ(ChanceExponent(signals, 3), 2.0f * 0.9f * 0.9f);
}

std::array<std::string, TrackCount> Kinds(std::initializer_list<std::pair<int, const char*>> rows) {
  std::array<std::string, TrackCount> kinds;
  // Every row not named stays DISABLED, so a case lists only the rows it uses.
  kinds.fill("DISABLED");
  for (const auto& [row, kind] : rows) kinds[row] = kind;
  return kinds;
}

TEST(ClassifyTracks, SortsRowsIntoGeneralOstinatoAndDrums) {
  const TrackLists lists = ClassifyTracks(Kinds({{0, "GENERAL"},
                                                 {1, " ostinato 3/4 "},
                                                 {2, "OSTINATO 4/0"},    // no note value: general
                                                 {3, "OSTINATO 1/200"},  // beyond a whole note: general
                                                 {4, "OSTINATO12"},      // no separator: general
                                                 {5, "DRUMS 2"},
                                                 {6, "DRUMS 0"},
                                                 {7, "GENERAL"}}));
  // The rows that fail ostinato parsing and the earlier DRUMS 2 row all land in general, in row
  // order; the DISABLED rows appear in no list.
  EXPECT_EQ(lists.general, (std::vector<int>{0, 2, 3, 4, 5, 7}));
  ASSERT_EQ(lists.ostinato.size(), 1u);
  EXPECT_EQ(lists.ostinato[0].track, 1);
  // Lower case and surrounding spaces still parse: "3/4" gives period 3 and note value 4.
  EXPECT_EQ(lists.ostinato[0].mode.period, 3);
  EXPECT_EQ(lists.ostinato[0].mode.value, 4);
  // The last kit row plays the drums; the earlier kit 2 row stays a general track.
  EXPECT_EQ(lists.drumTrack, 6);
  EXPECT_EQ(lists.drumKit, 0);
  // Kit 0 on the drum row is expected to make the drum track take its notes from the contour.
  EXPECT_TRUE(lists.DrumTrackFromContour());
}

TEST(PlayingWindow, CountDependsOnTheActiveLimit) {
  const TrackLists lists = ClassifyTracks(Kinds({{0, "GENERAL"}, {3, "GENERAL"}, {5, "GENERAL"}}));
  auto playing = [](const WindowPositions& w) {
    int n = 0;
    // Any position above 0 marks a playing track.
    for (int p : w) n += p > 0;
    return n;
  };
  for (float x : {0.0f, 0.5f, 0.7f, 0.99f}) {
    PlayingWindow unlimited;
    // With limit 15 the count grows with x squared over the three general tracks: x 0.7 gives
    // floor(0.49 x 3 + 1) = 2. With limit 2 it grows with x itself: 0.99 gives floor(2.98) = 2.
    EXPECT_EQ(playing(unlimited.Next(lists, 0.0f, x, 15)), static_cast<int>(std::floor(x * x * 3.0f + 1.0f)));
    PlayingWindow two;
    EXPECT_EQ(playing(two.Next(lists, 0.0f, x, 2)), static_cast<int>(std::floor(x * 2.0f + 1.0f)));
  }
}

TEST(PlayingWindow, StartsAfterTheStartTrackWrapsAndMovesHalfway) {
  const TrackLists lists = ClassifyTracks(Kinds({{0, "GENERAL"}, {3, "GENERAL"}, {5, "GENERAL"}}));
  PlayingWindow window;
  // Start track 5 (position 2): the next two are 0 and 3.
  WindowPositions w = window.Next(lists, 0.7f, 0.99f, 2);
  // Positions give the 1-based order in the window, and 0 means silent, so rows 0 and 3 play while
  // start row 5 does not.
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[3], 2);
  EXPECT_EQ(w[5], 0);
  // New start 0 and count 1: halfway (5 + 0) div 2 = 2, not a general track,
  // so the window is the first (2 + 1) div 2 = 1 entries.
  w = window.Next(lists, 0.0f, 0.0f, 2);
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[3] + w[5], 0);
}

TEST(PlayingWindow, ComposedDrumTrackAlwaysLeads) {
  const TrackLists lists = ClassifyTracks(Kinds({{0, "GENERAL"}, {1, "GENERAL"}, {9, "DRUMS 3"}}));
  PlayingWindow window;
  const WindowPositions w = window.Next(lists, 0.0f, 0.0f, 15);
  // Row 9 takes position 1 although its kit row is in no general list.
  EXPECT_EQ(w[9], 1);
}

TEST(PlayingWindow, NoGeneralTrackPlaysNothing) {
  const TrackLists lists = ClassifyTracks(Kinds({{0, "OSTINATO 2/4"}}));
  PlayingWindow window;
  const WindowPositions w = window.Next(lists, 0.5f, 0.5f, 15);
  // With no general track every position stays 0, whatever signals and limit are passed.
  for (int p : w) EXPECT_EQ(p, 0);
}

// ---- the plan a Compose records beside its event buffers --------------------

struct PlanCase {
  const char* structure;
  int form;
  // This is the third seed; PlanComposition fixes the first two at 5 and 2.
  const char* fineSeed;
  const char* letters;  // the first play of each section, in order ("": not known beforehand)
  int maxSeconds;       // 0: no length limit
};

// Turns off the automatic structure, form and tempo choices, so the plan follows the case's own
// values.
Composition PlanComposition(const PlanCase& c) {
  Composition composition = NewComposition();
  composition.settings.autoStructureString = false;
  composition.settings.structureString = c.structure;
  composition.settings.autoForm = false;
  composition.settings.form = c.form;
  composition.settings.autoTempo = false;
  composition.settings.tempo = "100";
  composition.settings.seeds = {"5", "2", c.fineSeed};
  composition.settings.maxCompDurationEnabled = c.maxSeconds > 0;
  composition.settings.maxCompDuration = std::to_string(c.maxSeconds);
  return composition;
}

TEST(ComposedPlan, SectionsFollowTheStructureStringAndTileThePiece) {
  const PlanCase cases[] = {
      {"ab3 c!", FormSimple, "1", "AB3C", 0},             // spaces and marks are not sections
      {"31415926", FormSimple, "4", "31415926", 0},        // digits and their letters are told apart
      {"0010abba", FormExtended, "9", "0010ABBA", 0},
      {"0z9a0z9a", FormRepetition, "2", "", 0},           // repeats; a section may be dropped
      {"abcdefghij", FormSimple, "3", "ABCDEFGHIJ", 30},  // stops where the length limit stops the music
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.structure);
    Composition composition = PlanComposition(c);
    ComposeContext context;
    Interruption never;
    ASSERT_TRUE(ComposeEvents(composition, context, never));
    const std::vector<PlannedSection>& sections = context.plan.sections;
    ASSERT_FALSE(sections.empty());

    // firstPlays collects the letter of each section's first play (play 0), in order, for
    // comparison with the case letters.
    std::string firstPlays;
    std::int64_t at = 0;
    int lastField = -1;
    for (const PlannedSection& s : sections) {
      // Each section starts at the tick where the previous one ended, beginning at 0, so sections
      // tile with no gap or overlap.
      EXPECT_EQ(s.startTick, at);
      EXPECT_GT(s.endTick, s.startTick);
      // The field indexes the context's structure letters, so spaces and marks in the string never
      // reach a section.
      EXPECT_EQ(s.letter, context.structureLetters.at(s.field));
      // A first play must move to a later field, and a repeat (play above 0) must keep the
      // previous section's field.
      if (s.play == 0) {
        EXPECT_GT(s.field, lastField);
        firstPlays.push_back(s.letter);
      } else {
        EXPECT_EQ(s.field, lastField);
      }
      lastField = s.field;
      std::int64_t phraseAt = s.startTick;
      for (const PlannedPhrase& p : s.phrases) {
        // Phrases chain the same way inside their section, and the last one must end at the
        // section's end.
        EXPECT_EQ(p.startTick, phraseAt);
        EXPECT_GE(p.chord, 0);
        EXPECT_LT(p.chord, ChordCount);
        EXPECT_GE(p.scale, 0);
        EXPECT_LT(p.scale, ScaleCount);
        EXPECT_EQ(p.modifiers & ~0x3FFFEu, 0u);  // modifiers 1-17 only
        phraseAt = p.endTick;
      }
      EXPECT_EQ(phraseAt, s.endTick);
      at = s.endTick;
    }
    if (c.maxSeconds > 0) {
      // With a length limit the first plays must be a proper prefix of the case letters, so at
      // least one section is left out.
      EXPECT_TRUE(std::string_view(c.letters).starts_with(firstPlays)) << firstPlays;
      EXPECT_LT(firstPlays.size(), std::string_view(c.letters).size());
    } else if (*c.letters) {
      EXPECT_EQ(firstPlays, c.letters);
    }

    // The plan ends where the longest track ends.
    std::int64_t end = 0;
    for (const Voice& voice : context.trackVoices) end = std::max<std::int64_t>(end, VoiceDuration(voice));
    // VoiceDuration is in units and the plan in ticks, so the longest voice is scaled by
    // TicksPerUnit before the comparison.
    EXPECT_EQ(at, end * TicksPerUnit);
  }
}

TEST(ComposedPlan, ComposingAgainReplacesThePlan) {
  Composition composition = PlanComposition({"abcab", FormSimple, "1", "", 0});
  ComposeContext context;
  Interruption never;
  ASSERT_TRUE(ComposeEvents(composition, context, never));
  const std::size_t sections = context.plan.sections.size();
  ASSERT_TRUE(ComposeEvents(composition, context, never));
  // A second run on the same context must give the same count rather than appending to the first
  // plan.
  EXPECT_EQ(context.plan.sections.size(), sections);
}

}  // namespace
}  // namespace tessello
