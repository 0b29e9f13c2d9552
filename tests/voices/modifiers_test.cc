/*
 * Checks the voice modifiers by comparing their output with hand-worked pitch, duration and
 * velocity lists. ApplyModifier is tested for how it maps numbers to operations and when it runs a
 * retry or a second pass. Each operation is then tested directly: pedal points, scale and mean
 * filters, arpeggios, ornaments, trills, step-and-repeat and figure repetition. Contexts are
 * either chord strings made of digit fields or scale strings made of raw byte codes, and several
 * cases show the same operation reading the two kinds differently.
 */
#include "voices/modifiers.h"
#include "support/voice_builders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessello {
namespace {

// Chord context made of two-character fields, each a space-padded number.
const std::string kTriad = " 0 4 7";
// The last field holds two digits. StepAndRepeat below shows that digits can also be read across
// the field boundary.
const std::string kMajorSeventh = " 0 4 711";
// Scale context of raw byte codes instead of digit characters. KeepScaleNotes, Ornament and Trill
// read it as a scale, while Arpeggiate reads its seven codes as a chord and finds no intervals.
const std::string kIonian{'\0', '\2', '\4', '\5', '\7', '\x09', '\x0b'};
// Twelve raw codes, which Arpeggiate reads as a scale string and takes the next two degrees from.
const std::string kChromatic{'\0', '\1', '\2', '\3', '\4', '\5', '\6', '\7', '\x08', '\x09', '\x0a', '\x0b'};
// Beats per bar and tempo, in the order of the PedalPoint case fields and the Trill tempo cases.
const ModifierTiming kTiming{4, 120};

TEST(ApplyModifier, NumbersOutsideTheListLeaveTheVoiceUntouched) {
  // Zero-length and repeated events prove that not even the cleaning ran.
  const Voice voice = MakeVoice({60, 60, 62}, {0, 24, 24});
  // 0, 18, a negative number and the largest 16-bit value all fall outside the numbers dispatched
  // below.
  for (int number : {0, 18, -1, 32767}) EXPECT_EQ(ApplyModifier(voice, number, kTriad, kTiming), voice) << number;
}

TEST(ApplyModifier, DispatchesEachNumberToItsOperation) {
  // Mixed lengths from 12 to 48 units give every operation something to act on.
  const Voice voice = MakeVoice({60, 64, 67, 72, 71}, {24, 24, 48, 12, 36});
  const ModifierTiming t = kTiming;
  // Each expected voice comes from calling the operation directly, so this test pins only the
  // number-to-operation mapping. Numbers 5 to 8 are covered by the arpeggio and ornament tests
  // further down.
  struct Case { int number; Voice expected; };
  const Case cases[] = {
      {1, PedalPoint(voice, kIonian, t)},
      {2, Trill(PedalPoint(voice, kIonian, t), kIonian, t)},
      {3, PedalPointQuarters(voice, kIonian)},
      {4, KeepScaleNotes(voice, kIonian)},
      {9, Trill(voice, kIonian, t)},
      {10, FilterNotes(voice, 1)},
      {11, FilterNotes(voice, 2)},
      {12, FilterNotes(voice, 3)},
      {13, FilterNotes(voice, 4)},
      {14, StepAndRepeat(voice, kIonian)},
      {15, RepeatFigure(voice, 2)},
      {16, RepeatFigure(voice, 3)},
      {17, RepeatFigure(voice, 4)},
  };
  // Every case uses the scale context, so numbers 4 and 14 see degrees rather than digits.
  for (const Case& c : cases) EXPECT_EQ(ApplyModifier(voice, c.number, kIonian, t), c.expected) << c.number;
}

// ---- pedal points -------------------------------------------------------------

TEST(PedalPoint, SplitsTheLengthIntoPiecesWithALongLastPiece) {
  struct Case { int beatsPerBar; bool quarters; int length; Bytes expected; };
  // Pieces are one bar long, 24 units per beat, and any remainder shorter than a piece joins the
  // last piece. At four beats, 300 units give 96 + 96 + 108. 191 stays whole because its 95-unit
  // remainder joins the only full piece. Quarter mode always uses 24-unit pieces, so 70 gives 24 +
  // 46.
  const Case cases[] = {
      {4, false, 300, ByteList({96, 96, 108})},
      {4, false, 191, ByteList({191})},
      {4, false, 192, ByteList({96, 96})},
      {1, false, 70, ByteList({24, 46})},
      {0, false, 200, ByteList({96, 104})},  // below one beat per bar counts as four
      {4, true, 70, ByteList({24, 46})},
      {4, true, 5, ByteList({5})},
  };
  for (const Case& c : cases) {
    Voice voice;
    // Builds the line from 50-unit notes plus a shorter tail, so 300 units make six events and 191
    // make 50, 50, 50, 41. The pedal depends only on the total.
    for (int left = c.length; left > 0; left -= std::min(left, 50)) voice.Append(60, std::min(left, 50), 80);
    // PedalPointQuarters takes no timing, so the beats field matters only for the other cases.
    const Voice pedal = c.quarters ? PedalPointQuarters(voice, kTriad)
                                   : PedalPoint(voice, kTriad, ModifierTiming{c.beatsPerBar, 120});
    EXPECT_EQ(pedal.durations, c.expected) << c.length << " units, " << c.beatsPerBar << " beats";
  }
}

TEST(PedalPoint, ChoosesTonicOrDominantByConsonanceLaterCandidateWinningTies) {
  // The expected pedal is a bare class value, 0 or 7, not a note in the melody's octave.
  struct Case { std::string context; int pitch; int expectedPedal; };
  const Case cases[] = {
      {{'\0', '\7'}, 67, 7},   // G over a G line
      {{'\0', '\7'}, 60, 0},   // C over a C line
      {{'\0', '\4'}, 2, 7},    // equal scores: the later candidate (E, class 4) wins
      {{'\4', '\0'}, 2, 0},    // same tie the other way round
      {"\x88", 64, 0},         // a code of 128 or more is no candidate
      {"", 64, 0},
  };
  for (const Case& c : cases) {
    // One 96-unit note at four beats per bar fits exactly one piece, so the pedal has a single
    // event.
    const Voice pedal = PedalPoint(MakeVoice({c.pitch}, {96}), c.context, kTiming);
    ASSERT_EQ(pedal.size(), 1);
    EXPECT_EQ(pedal.pitches[0], c.expectedPedal) << "pitch " << c.pitch;
  }
}

TEST(PedalPoint, HoldsTheMeanVelocityWithRestsCountingAsSilent) {
  Voice voice;
  voice.Append(60, 24, 90);
  voice.Append(RestPitch, 24, 51);  // cleaning silences the rest
  voice.Append(62, 24, 100);
  // Three 24-unit events make 72 units, which splits into three quarters, each holding the same
  // mean velocity.
  const Voice pedal = PedalPointQuarters(voice, kTriad);
  EXPECT_EQ(pedal.velocities, ByteList({63, 63, 63}));  // (90 + 0 + 100) div 3
}

TEST(PedalPoint, VoiceWithoutEventsGivesEmptyVoice) {
  EXPECT_EQ(PedalPoint(EmptyVoice, kTriad, kTiming), EmptyVoice);
  // Both zero-length notes vanish in cleaning, which leaves no length to hold.
  EXPECT_EQ(PedalPointQuarters(MakeVoice({60, 62}, {0, 0}), kTriad), EmptyVoice);
  // Number 2 trills the pedal, and trilling an empty pedal still gives an empty voice.
  EXPECT_EQ(ApplyModifier(EmptyVoice, 2, kTriad, kTiming), EmptyVoice);
}

// ---- filters ------------------------------------------------------------------

TEST(KeepScaleNotes, SilencesNotesOutsideTheContext) {
  // The zero-length 64 is dropped in cleaning, so four events remain.
  const Voice voice = MakeVoice({60, 61, 128, 64, 66}, {24, 24, 24, 0, 12});
  // Chord strings hold only digit and space codes, so every sounding note goes.
  EXPECT_EQ(KeepScaleNotes(voice, kTriad).pitches, ByteList({128, 128, 128, 128}));
  // Only 60 belongs to the scale; 61 and 66 become rests in place, and the original rest stays a
  // rest.
  const Voice kept = KeepScaleNotes(voice, kIonian);
  EXPECT_EQ(kept.pitches, ByteList({60, 128, 128, 128}));
  // Durations are kept, so silencing never changes the voice length: 24 + 24 + 24 + 12.
  EXPECT_EQ(kept.durations, ByteList({24, 24, 24, 12}));
  // Silenced notes keep velocity 80. Only the rest that was already there drops to 0, because
  // cleaning silences rests.
  EXPECT_EQ(kept.velocities, ByteList({80, 80, 0, 80}));
}

TEST(FilterNotes, KeepsNotesOnTheChosenSideOfTheMean) {
  struct Case { int mode; Voice voice; Bytes expected; };
  // Modes 1 and 2 keep notes at or below, and at or above, the mean pitch. Modes 3 and 4 do the
  // same for length. A note exactly on the mean stays: 62 survives both pitch modes against the
  // mean 62, and both 24s survive mode 3.
  const Case cases[] = {
      {1, MakeVoice({60, 62, 64}, {24, 24, 24}), ByteList({60, 62, 128})},
      {2, MakeVoice({60, 62, 64}, {24, 24, 24}), ByteList({128, 62, 64})},
      {1, MakeVoice({60, 62, 62}, {24, 24, 24}), ByteList({60, 128, 128})},  // mean 61.33
      {2, MakeVoice({60, 128, 64}, {24, 24, 24}), ByteList({128, 128, 64})},  // rests stay out of the pitch mean
      {1, MakeVoice({128, 130}, {24, 24}), ByteList({128, 130})},             // nothing sounding: unchanged
      {3, MakeVoice({60, 62, 64}, {12, 24, 36}), ByteList({60, 62, 128})},
      {4, MakeVoice({60, 62, 64}, {12, 24, 36}), ByteList({128, 62, 64})},
      {4, MakeVoice({128, 62, 64}, {12, 12, 48}), ByteList({128, 128, 64})},  // rests count in the length mean
      {3, MakeVoice({60, 62}, {24, 24}), ByteList({60, 62})},
  };
  for (const Case& c : cases) {
    const Voice out = FilterNotes(c.voice, c.mode);
    // Dropped notes turn into the rest pitch 128 rather than being removed, which is why the
    // durations below come back unchanged.
    EXPECT_EQ(out.pitches, c.expected) << "mode " << c.mode;
    EXPECT_EQ(out.durations, c.voice.durations) << "mode " << c.mode;
  }
  // An empty voice has no mean and comes back empty.
  EXPECT_EQ(FilterNotes(EmptyVoice, 3), EmptyVoice);
}

// ---- arpeggios ----------------------------------------------------------------

TEST(Arpeggiate, BuildsFiguresFromTheContextIntervals) {
  struct Case {
    const char* name;
    Voice voice;
    std::string context;
    int direction;
    bool shortFlag;
    Bytes pitches, durations;
  };
  // A 24-unit note whose motion matches the direction becomes a three-piece figure of 6 + 6 + 12.
  // An upward figure starts on the note and adds the context intervals: 62 gives 66 and 69. A
  // downward figure ends on the note: 62 gives 69, 66, 62. Notes shorter than a quarter pass
  // unless the short flag is set, in which case a 9-unit note splits 3 + 3 + 3.
  const Case cases[] = {
      {"rising line, up", MakeVoice({60, 62, 64}, {24, 24, 24}), kTriad, 0, false,
       ByteList({60, 62, 66, 69, 64, 68, 71}), ByteList({24, 6, 6, 12, 6, 6, 12})},
      {"rising line, down only", MakeVoice({60, 62, 64}, {24, 24, 24}), kTriad, 1, false,
       ByteList({60, 62, 64}), ByteList({24, 24, 24})},
      {"falling line, down", MakeVoice({64, 62, 60}, {24, 24, 24}), kTriad, 1, false,
       ByteList({64, 69, 66, 62, 67, 64, 60}), ByteList({24, 6, 6, 12, 6, 6, 12})},
      {"both directions", MakeVoice({60, 64, 62}, {24, 24, 24}), kTriad, 2, false,
       ByteList({60, 64, 68, 71, 62, 66, 69}), ByteList({24, 6, 6, 12, 6, 6, 12})},
      {"first event alone is never arpeggiated", MakeVoice({60}, {96}), kTriad, 2, false, ByteList({60}), ByteList({96})},
      {"short notes and rests pass", MakeVoice({60, 62, 128, 64}, {24, 17, 24, 24}), kTriad, 0, false,
       ByteList({60, 62, 128, 64, 68, 71}), ByteList({24, 17, 24, 6, 6, 12})},
      {"short flag: 9 units and 3-unit steps", MakeVoice({60, 62}, {12, 9}), kTriad, 0, true,
       ByteList({60, 62, 66, 69}), ByteList({12, 3, 3, 3})},
      {"seven degrees read as a chord: no intervals", MakeVoice({60, 62}, {24, 24}), kIonian, 0, false,
       ByteList({60, 62, 62, 62}), ByteList({24, 6, 6, 12})},
      {"scale string: next two degrees", MakeVoice({60, 62}, {24, 24}), kChromatic, 0, false,
       ByteList({60, 62, 63, 64}), ByteList({24, 6, 6, 12})},
      {"scale string: top degrees use 2 and 4", MakeVoice({60, 70}, {24, 24}), kChromatic, 0, false,
       ByteList({60, 70, 72, 74}), ByteList({24, 6, 6, 12})},
      {"figures are not folded into the MIDI range", MakeVoice({100, 125}, {24, 24}), kTriad, 0, false,
       ByteList({100, 125, 129, 132}), ByteList({24, 6, 6, 12})},
  };
  for (const Case& c : cases) {
    // Direction 0 is up only, 1 down only and 2 both, as the three line cases show.
    const Voice out = Arpeggiate(c.voice, c.context, c.direction, c.shortFlag);
    EXPECT_EQ(out.pitches, c.pitches) << c.name;
    EXPECT_EQ(out.durations, c.durations) << c.name;
  }
}

TEST(Arpeggiate, MotionComesFromThePreviousInputEventAndCarriesToTheLast) {
  // Event 3 falls from the short 70 before it (not from 60), so no upward figure.
  EXPECT_EQ(Arpeggiate(MakeVoice({60, 70, 65, 67}, {24, 6, 24, 6}), kTriad, 0, false).pitches,
            ByteList({60, 70, 65, 67}));
  // The last event falls, but keeps the rising motion of event 2: a short note
  // in between does not update it.
  EXPECT_EQ(Arpeggiate(MakeVoice({60, 64, 62, 59}, {24, 24, 6, 24}), kTriad, 0, false).pitches,
            ByteList({60, 64, 68, 71, 62, 59, 63, 66}));
  // A note after a rest moves down from 128.
  EXPECT_EQ(Arpeggiate(MakeVoice({128, 60, 62}, {24, 24, 24}), kTriad, 0, false).pitches, ByteList({128, 60, 62}));
}

TEST(Arpeggiate, FadesTheFigureVelocities) {
  // Every event starts at velocity 127.
  const Voice out = Arpeggiate(MakeVoice({60, 62}, {24, 24}, 127), kTriad, 0, false);
  // The first event and the figure's opening note keep 127. The two added notes fall by 13 each,
  // to 114 and then 101.
  EXPECT_EQ(out.velocities, ByteList({127, 127, 114, 101}));
}

TEST(ApplyModifier, ArpeggioRetriesOnTheEighthGridOnlyWhenPitchesAreUntouched) {
  // Long notes all fall, so the quarter grid gives nothing; on the eighth grid
  // the rising 12-unit note and the last note get 3-unit figures.
  const Voice falling = MakeVoice({72, 67, 69, 65}, {24, 24, 12, 24});
  const Voice retried = ApplyModifier(falling, 5, kTriad, kTiming);
  // On the eighth grid the pieces are 3 units and the last piece takes the rest, so the 24-unit 65
  // becomes 3 + 3 + 18.
  EXPECT_EQ(retried.pitches, ByteList({72, 67, 69, 73, 76, 65, 69, 72}));
  // The total is still 120 units, the same as the input voice.
  EXPECT_EQ(retried.durations, ByteList({24, 24, 3, 3, 6, 3, 3, 18}));

  // Tying the repeated 60 already changes the pitches: no retry, although the
  // eighth grid would arpeggiate the 64.
  const Voice repeated = MakeVoice({60, 60, 64, 62}, {6, 6, 12, 12});
  // The expected result is only the tied voice, with no arpeggio applied on either grid.
  EXPECT_EQ(ApplyModifier(repeated, 5, kTriad, kTiming), TieRepeatedNotes(repeated));

  // Directions follow the number: 6 is down, 7 both.
  const Voice line = MakeVoice({64, 62, 60}, {24, 24, 24});
  EXPECT_EQ(ApplyModifier(line, 6, kTriad, kTiming), Arpeggiate(line, kTriad, 1, false));
  EXPECT_EQ(ApplyModifier(line, 7, kTriad, kTiming), Arpeggiate(line, kTriad, 2, false));
}

// ---- ornament and trill ------------------------------------------------------

TEST(Ornament, TurnsLongNotesAndHoldsTheRemainder) {
  struct Case {
    const char* name;
    Voice voice;
    std::string context;
    bool shortFlag;
    Bytes pitches, durations, velocities;
  };
  // A quarter note becomes main, upper, main, lower in 6-unit pieces. Velocity 80 starts at 56 and
  // rises by 6 for each piece, or by 3 when a held remainder follows. Scale contexts use the
  // neighbouring degrees, and the first and last degrees fall back to whole steps. A note of 1 has
  // no room for a lower neighbour and is left alone.
  const Case cases[] = {
      {"quarter: four sixteenths", MakeVoice({62}, {24}), kTriad, false, ByteList({62, 64, 62, 60}), ByteList({6, 6, 6, 6}),
       ByteList({56, 62, 68, 74})},
      {"half: turn then held main note", MakeVoice({62}, {48}), kTriad, false, ByteList({62, 64, 62, 60, 62}),
       ByteList({6, 6, 6, 6, 24}), ByteList({56, 59, 62, 65, 68})},
      {"scale neighbours", MakeVoice({64}, {24}), kIonian, false, ByteList({64, 65, 64, 62}), ByteList({6, 6, 6, 6}),
       ByteList({56, 62, 68, 74})},
      {"first degree keeps whole tones", MakeVoice({60}, {24}), kIonian, false, ByteList({60, 62, 60, 58}),
       ByteList({6, 6, 6, 6}), ByteList({56, 62, 68, 74})},
      {"last degree keeps whole tones", MakeVoice({71}, {24}), kIonian, false, ByteList({71, 73, 71, 69}),
       ByteList({6, 6, 6, 6}), ByteList({56, 62, 68, 74})},
      {"short flag: eighth becomes 3-unit pieces", MakeVoice({62}, {12}), kTriad, true, ByteList({62, 64, 62, 60}),
       ByteList({3, 3, 3, 3}), ByteList({56, 62, 68, 74})},
      {"short notes and rests pass", MakeVoice({62, 128}, {23, 48}), kTriad, false, ByteList({62, 128}), ByteList({23, 48}),
       ByteList({80, 0})},
      {"no room below", MakeVoice({1}, {24}), kTriad, false, ByteList({1}), ByteList({24}), ByteList({80})},
  };
  for (const Case& c : cases) {
    // The ornament always fills exactly the original length: 4 × 6 for a quarter, and 4 × 6 + 24
    // for a half.
    const Voice out = Ornament(c.voice, c.context, c.shortFlag);
    EXPECT_EQ(out.pitches, c.pitches) << c.name;
    EXPECT_EQ(out.durations, c.durations) << c.name;
    EXPECT_EQ(out.velocities, c.velocities) << c.name;
  }
}

TEST(ApplyModifier, OrnamentRunsASecondShortPassOnlyAfterAChange) {
  // The held 24-unit remainder of the half note is turned again on the eighth grid.
  const Voice half = ApplyModifier(MakeVoice({60}, {48}), 8, kTriad, kTiming);
  // The first pass turns the half note into 6-unit pieces plus a held 24. The second pass turns
  // only that 24 into 3 + 3 + 3 + 3 + 12, because the 6-unit pieces are too short.
  EXPECT_EQ(half.pitches, ByteList({60, 62, 60, 58, 60, 62, 60, 58, 60}));
  EXPECT_EQ(half.durations, ByteList({6, 6, 6, 6, 3, 3, 3, 3, 12}));
  // The second turn restarts its ramp from the held note's velocity of 68, going 47, 50, 52, 55,
  // 57.
  EXPECT_EQ(half.velocities, ByteList({56, 59, 62, 65, 47, 50, 52, 55, 57}));

  // Eighths are too short for the first pass, and without a change there is no second.
  const Voice eighths = MakeVoice({60, 64}, {12, 12});
  // The voice equals the input, which shows that nothing, not even a tie, was applied.
  EXPECT_EQ(ApplyModifier(eighths, 8, kTriad, kTiming), eighths);
}

TEST(Trill, PieceLengthFollowsTheTempo) {
  struct Case { int tempo; int piece; };
  // 20 and 0 would give pieces of 0 units, which could never end the note.
  for (const Case c : {Case{120, 4}, Case{110, 4}, Case{40, 1}, Case{28, 1}, Case{27, 1}, Case{20, 1},
                       Case{0, 1}, Case{360, 13}}) {
    // A 96-unit note at four beats per bar, so only the tempo changes between cases.
    const Voice out = Trill(MakeVoice({60}, {96}), kTriad, ModifierTiming{4, c.tempo});
    ASSERT_FALSE(out.empty());
    // Faster tempos give longer pieces: 120 gives 4 and 360 gives 13. Every slow tempo down to 0
    // gives a 1-unit piece.
    EXPECT_EQ(out.durations[0], c.piece) << "tempo " << c.tempo;
    // The last piece takes whatever is left, so the trill always covers all 96 units.
    EXPECT_EQ(VoiceDuration(out), 96) << "tempo " << c.tempo;
  }
}

TEST(Trill, StartsOnTheUpperNoteAndGivesTheLastPieceTheRemainder) {
  const Voice quarter = Trill(MakeVoice({60}, {24}, 90), kTriad, kTiming);
  // At tempo 120 the pieces are 4 units, so a quarter note holds six of them, alternating upper
  // and main.
  EXPECT_EQ(quarter.pitches, ByteList({62, 60, 62, 60, 62, 60}));
  EXPECT_EQ(quarter.durations, ByteList({4, 4, 4, 4, 4, 4}));
  // Velocity 90 starts at 62 and rises by 4 or 5 each piece.
  EXPECT_EQ(quarter.velocities, ByteList({62, 67, 72, 76, 81, 85}));

  // 30 units give six 4-unit pieces, and the last piece takes the remaining 6 units (4 + 2).
  EXPECT_EQ(Trill(MakeVoice({60}, {30}), kTriad, kTiming).durations, ByteList({4, 4, 4, 4, 4, 4, 6}));
  // The upper note is the next scale degree.
  EXPECT_EQ(Trill(MakeVoice({64}, {24}), kIonian, kTiming).pitches[0], 65);
  // Short notes and rests are kept.
  const Voice passing = MakeVoice({60, 128}, {23, 48});
  // The expected voice shows that Trill cleans the voice first, so the rest comes back with
  // velocity 0.
  EXPECT_EQ(Trill(passing, kTriad, kTiming), DropSilentNotes(passing));
}

TEST(ApplyModifier, TrilledPedalPointTrillsTheHeldPedal) {
  // A context of a single raw code makes the pedal class 0, and the trill alternates 2 and 0 above
  // it.
  const Voice out = ApplyModifier(MakeVoice({60}, {96}), 2, std::string{'\0'}, kTiming);
  // One 96-unit pedal in 4-unit trill pieces gives 96 / 4 = 24 events.
  ASSERT_EQ(out.size(), 24);
  EXPECT_EQ(out.pitches[0], 2);
  EXPECT_EQ(out.pitches[1], 0);
  EXPECT_EQ(VoiceDuration(out), 96);
}

// ---- repetition --------------------------------------------------------------

TEST(StepAndRepeat, RepeatsTheFirstQuarterShiftedByTheContext) {
  const Voice voice = MakeVoice({60, 62, 64}, {24, 24, 50});  // 98 units
  struct Case { const char* name; std::string context; Bytes pitches; };
  // The head is the voice length divided by four and rounded down, 98 / 4 = 24, so here it is only
  // the first note. Its four copies are shifted by values read from the context, 7, 0, 7, 0 for
  // the triad. A context with no digits gives no shift, and a one-character context is reused for
  // every copy.
  const Case cases[] = {
      {"triad", kTriad, ByteList({67, 60, 67, 60})},
      {"digits across field boundaries", kMajorSeventh, ByteList({119, 60, 67, 60})},  // 60 + 71 folds down
      {"scale string", kIonian, ByteList({60, 60, 60, 60})},
      {"empty context", "", ByteList({60, 60, 60, 60})},
      {"one character wraps", "5", ByteList({65, 65, 65, 65})},
  };
  for (const Case& c : cases) {
    const Voice out = StepAndRepeat(voice, c.context);
    EXPECT_EQ(out.pitches, c.pitches) << c.name;
    // Four copies of 24 units make 96, and the last copy is stretched to 26 so the total stays 98.
    EXPECT_EQ(out.durations, ByteList({24, 24, 24, 26})) << c.name;
  }
  // An empty voice has no head to repeat.
  EXPECT_EQ(StepAndRepeat(EmptyVoice, kTriad), EmptyVoice);
}

TEST(StepAndRepeat, KeepsTheVoiceLengthWithMultiNoteHeads) {
  // 183 units: the 45-unit head is the first note and the second lengthened to fit.
  const Voice voice = MakeVoice({60, 62, 64, 65, 67}, {12, 12, 36, 24, 99});
  const Voice out = StepAndRepeat(voice, kTriad);
  EXPECT_EQ(VoiceDuration(out), 183);
  // The two-note head is shifted 7, 0, 7, 0, the same pattern as the single-note head above.
  EXPECT_EQ(out.pitches, ByteList({67, 69, 60, 62, 67, 69, 60, 62}));
  // 183 / 4 rounds down to 45, so the second head note grows from 12 to 33. Four copies make 180,
  // and the last note takes the 3 units left over: 33 + 3 = 36.
  EXPECT_EQ(out.durations, ByteList({12, 33, 12, 33, 12, 33, 12, 36}));
}

TEST(RepeatFigure, RepeatsTheOpeningNotesOverTheVoiceLength) {
  struct Case { int n; Voice voice; Bytes pitches, durations; };
  // The first n notes repeat until the voice length is used up, cutting inside a copy where
  // needed. With n 3 the 48-unit figure fills 72 units as 60, 62, 64, 60, 62. With n 4, three
  // copies make 144 of the 148 units, so the last note grows to 16. If cleaning leaves fewer than
  // n events, or n is 1, the cleaned voice comes back as it is.
  const Case cases[] = {
      {2, MakeVoice({60, 62, 64, 65}, {12, 12, 24, 24}), ByteList({60, 62, 60, 62, 60, 62}), ByteList({12, 12, 12, 12, 12, 12})},
      {3, MakeVoice({60, 62, 64, 65}, {12, 12, 24, 24}), ByteList({60, 62, 64, 60, 62}), ByteList({12, 12, 24, 12, 12})},
      {4, MakeVoice({60, 62, 64, 65, 67}, {12, 12, 12, 12, 100}), ByteList({60, 62, 64, 65, 60, 62, 64, 65, 60, 62, 64, 65}),
       ByteList({12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 16})},
      {3, MakeVoice({60, 0, 62}, {24, 0, 24}), ByteList({60, 62}), ByteList({24, 24})},  // too few events once cleaned
      {1, MakeVoice({60, 62}, {24, 24}), ByteList({60, 62}), ByteList({24, 24})},
  };
  for (const Case& c : cases) {
    const Voice out = RepeatFigure(c.voice, c.n);
    EXPECT_EQ(out.pitches, c.pitches) << "n " << c.n;
    EXPECT_EQ(out.durations, c.durations) << "n " << c.n;
  }
}

}  // namespace
}  // namespace tessello
