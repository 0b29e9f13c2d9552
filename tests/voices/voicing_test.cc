/*
 * Tests the voicing stage. VoiceChord spreads a melody into one line per chord tone, with
 * inversion and octave leading. TransformVoice and SplitEveryNth reshape a single line, and
 * AccentDownbeats, Humanize and ApplyExpression shape velocity and articulation. The Humanize
 * tests replay the SeededGenerator draws themselves and compare generator states, which fixes how
 * many draws each event takes and in what order. They also check that total length is kept and
 * that one seed always gives the same voice.
 */
#include "voices/voicing.h"
#include "support/voice_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tessello {
namespace {

// ---- chord voicing -----------------------------------------------------------

TEST(VoiceChord, FillsOneLinePerChordToneAndEmptiesTheRest) {
  std::array<Voice, ChordLineCount> lines;
  lines[3] = lines[16] = MakeVoice({1}, {1});  // stale content must go
  // The return value is the number of chord tones, 3 here. Each line copies the melody's durations
  // and velocities, and the rest stays a rest in every line.
  EXPECT_EQ(VoiceChord(MakeVoice({60, 128}, {24, 12}, 90), 0.2f, " 0 4 7", lines), 3);
  EXPECT_EQ(lines[0].pitches, ByteList({60, 128}));
  EXPECT_EQ(lines[1].pitches, ByteList({64, 128}));
  EXPECT_EQ(lines[2].pitches, ByteList({67, 128}));
  for (int line = 0; line < 3; ++line) {
    EXPECT_EQ(lines[line].durations, ByteList({24, 12})) << line;
    EXPECT_EQ(lines[line].velocities, ByteList({90, 90})) << line;
  }
  for (int line = 3; line < ChordLineCount; ++line) EXPECT_EQ(lines[line], EmptyVoice) << line;

  // The two-digit last field adds a fourth line: 60 + 11 = 71.
  EXPECT_EQ(VoiceChord(MakeVoice({60}, {24}), 0.2f, " 0 4 711", lines), 4);
  EXPECT_EQ(lines[3].pitches, ByteList({71}));
  EXPECT_EQ(lines[4], EmptyVoice);
}

TEST(VoiceChord, InvertsEveryEvenEventWhenTheStyleIsAboveHalf) {
  struct Case { const char* chord; float style; Bytes line1, line2, line3; };
  const Case cases[] = {
      {" 0 4 7", 0.5f, ByteList({64, 64, 64}), ByteList({67, 67, 67}), ByteList({60, 60, 60})},
      {" 0 4 7", 0.51f, ByteList({64, 67, 64}), ByteList({67, 64, 67}), ByteList({60, 60, 60})},
      // The third chord's top tone is led down from the inverted 64.
      {" 0 4 711", 0.9f, ByteList({64, 67, 64}), ByteList({67, 71, 67}), ByteList({71, 64, 59})},
  };
  for (const Case& c : cases) {
    std::array<Voice, ChordLineCount> lines;
    // Three equal 60s isolate inversion from leading. Only the second event, index 1, changes.
    const int n = VoiceChord(MakeVoice({60, 60, 60}, {24, 24, 24}), c.style, c.chord, lines);
    EXPECT_EQ(lines[1].pitches, c.line1) << c.chord << " " << c.style;
    EXPECT_EQ(lines[2].pitches, c.line2) << c.chord << " " << c.style;
    EXPECT_EQ(lines[3 % n].pitches, c.line3) << c.chord << " " << c.style;
  }
}

TEST(VoiceChord, LeadsUpperLinesByOctavesTowardsTheirLastTone) {
  struct Case { const char* name; Voice melody; Bytes line1, line2; };
  const Case cases[] = {
      {"leap up folded down", MakeVoice({48, 60}, {24, 24}), ByteList({52, 52}), ByteList({55, 55})},
      {"leap down folded up when low", MakeVoice({72, 12}, {24, 24}), ByteList({76, 28}), ByteList({79, 31})},
      {"no fold down to 12 or below", MakeVoice({0, 8}, {24, 24}), ByteList({4, 12}), ByteList({7, 3})},
      {"a rest before counts as 128", MakeVoice({0, 128, 2}, {24, 24, 24}), ByteList({4, 128, 18}), ByteList({7, 128, 21})},
  };
  for (const Case& c : cases) {
    std::array<Voice, ChordLineCount> lines;
    // Style 0 turns inversion off, so only leading changes the tones.
    VoiceChord(c.melody, 0.0f, " 0 4 7", lines);
    // 60 + 4 = 64 lies an octave above the 52 before it and folds down to 52. After the leap to
    // 12, 16 lies far below 76 and rises to 28. After a rest the earlier tone counts as 128, so 6
    // and 9 rise an octave to 18 and 21.
    EXPECT_EQ(lines[1].pitches, c.line1) << c.name;
    EXPECT_EQ(lines[2].pitches, c.line2) << c.name;
  }
}

// ---- transformations -----------------------------------------------------------

TEST(TransformVoice, InvertsAndReversesTheChosenTargets) {
  struct Case { const char* name; Voice voice; int targets, operations; Bytes pitches, durations, velocities; };
  // Has a rest in the middle, reused by two cases.
  Voice withRest = MakeVoice({60, 128, 67}, {12, 24, 48});
  // Targets 1 and 2 pick pitches and durations, and operation 1 inverts and 2 reverses, with 3
  // meaning both. Every inversion case fits pairing the sorted distinct values from opposite ends:
  // in 60, 64, 67, 64 the 60 and 67 swap and 64 stays. The rest 128 takes part as the highest
  // value. Velocities always stay in their original positions.
  const Case cases[] = {
      {"pitch inversion", MakeVoice({60, 64, 67}, {12, 24, 48}), 1, 1, ByteList({67, 64, 60}), ByteList({12, 24, 48}),
       ByteList({80, 80, 80})},
      {"rest swaps with the lowest pitch", withRest, 1, 1, ByteList({128, 60, 67}), ByteList({12, 24, 48}), ByteList({80, 0, 80})},
      {"pitch retrograde", MakeVoice({60, 62, 64}, {12, 24, 48}), 1, 2, ByteList({64, 62, 60}), ByteList({12, 24, 48}),
       ByteList({80, 80, 80})},
      {"inversion before retrograde", MakeVoice({60, 64, 67, 64}, {6, 12, 24, 48}), 1, 3, ByteList({64, 60, 64, 67}),
       ByteList({6, 12, 24, 48}), ByteList({80, 80, 80, 80})},
      {"duration retrograde", MakeVoice({60, 62, 64}, {12, 24, 48}), 2, 2, ByteList({60, 62, 64}), ByteList({48, 24, 12}),
       ByteList({80, 80, 80})},
      {"durations are never inverted", MakeVoice({60, 62, 64}, {12, 24, 48}), 2, 1, ByteList({60, 62, 64}),
       ByteList({12, 24, 48}), ByteList({80, 80, 80})},
      {"both targets reversed, velocities stay", withRest, 3, 2, ByteList({67, 128, 60}), ByteList({48, 24, 12}),
       ByteList({80, 0, 80})},
      {"silent events dropped first", MakeVoice({60, 61, 64}, {12, 0, 48}), 1, 1, ByteList({64, 60}), ByteList({12, 48}),
       ByteList({80, 80})},
  };
  for (const Case& c : cases) {
    const Voice out = TransformVoice(c.voice, c.targets, c.operations);
    EXPECT_EQ(out.pitches, c.pitches) << c.name;
    EXPECT_EQ(out.durations, c.durations) << c.name;
    EXPECT_EQ(out.velocities, c.velocities) << c.name;
  }
}

TEST(SplitEveryNth, SplitsEveryNthLongNoteTwoThirdsToOneThird) {
  struct Case { int n; Voice voice; Bytes durations; };
  // A split keeps the length minus a third rounded down, then adds that third: 24 gives 16 + 8, 13
  // gives 9 + 4, 9 gives 6 + 3. An 8-unit note is not split even with n 1.
  const Case cases[] = {
      {2, MakeVoice({60, 62, 64, 65}, {24, 24, 24, 24}), ByteList({24, 16, 8, 24, 16, 8})},
      {1, MakeVoice({60, 62}, {8, 9}), ByteList({8, 6, 3})},
      {3, MakeVoice({60, 62, 64, 65, 67, 69}, {12, 12, 13, 12, 12, 12}), ByteList({12, 12, 9, 4, 12, 12, 8, 4})},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitEveryNth(c.voice, c.n).durations, c.durations) << "n " << c.n;
  const Voice split = SplitEveryNth(MakeVoice({60, 62}, {24, 24}, 70), 2);
  // The added piece repeats the split note's pitch and velocity.
  EXPECT_EQ(split.pitches, ByteList({60, 62, 62}));
  EXPECT_EQ(split.velocities, ByteList({70, 70, 70}));
}

// ---- finishing passes ----------------------------------------------------------

TEST(AccentDownbeats, AccentsEventsStartingOnABarLine) {
  struct Case { int beats; Voice voice; Bytes velocities; };
  // Bars are 24 units per beat. With one beat, the events start at 0, 12, 24, 48, 54 and 72, so
  // the events starting at 0, 24, 48 and 72 get 110.
  const Case cases[] = {
      {4, MakeVoice({60, 62, 64}, {48, 48, 96}), ByteList({110, 80, 110})},
      {1, MakeVoice({60, 128, 64, 65, 67, 69}, {12, 12, 24, 6, 18, 24}), ByteList({110, 80, 110, 110, 80, 110})},
      {4, MakeVoice({128, 62, 64}, {100, 92, 4}), ByteList({110, 80, 110})},  // a rest on the bar line too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccentDownbeats(c.voice, c.beats, 110).velocities, c.velocities) << c.beats;
  }
}

// The schedule of draws that reproduces a piece: x and y for every event, z
// only when y passes the swap test.
struct ExpectedDraws {
  // Expected velocity factor for each event, in event order.
  std::vector<float> factors;
  // Generator state after every draw for the voice, compared with the state Humanize leaves.
  SeededGenerator after;
};

ExpectedDraws ReplayHumanizeDraws(SeededGenerator generator, int events) {
  ExpectedDraws out;
  for (int i = 1; i <= events; ++i) {
    // First draw, x: a factor between 0.93 and 1.07.
    out.factors.push_back(1.0f + 0.07f * (2.0f * generator.Draw() - 1.0f));
    // Second draw, y. A third draw follows only when y is under 0.33, and never on the first
    // event.
    if (generator.Draw() < 0.33f && i >= 2) generator.Draw();
  }
  out.after = generator;
  return out;
}

TEST(Humanize, DrawsInTheFixedOrderAndJittersVelocityBySevenPercent) {
  Voice voice;
  for (int i = 0; i < 40; ++i) voice.Append(60 + i % 5, 12 + i % 7, 40 + 2 * i);
  for (float seed : {1.0f, 7.5f, 1234.0f}) {
    SeededGenerator generator;
    generator.Reseed(seed);
    // The generator is passed by value, so this replay leaves the generator given to Humanize
    // untouched.
    const ExpectedDraws expected = ReplayHumanizeDraws(generator, voice.size());
    const Voice out = Humanize(voice, generator);
    // Equal states prove that Humanize made exactly the replayed number of draws.
    EXPECT_EQ(generator.state(), expected.after.state()) << seed;
    for (int i = 0; i < voice.size(); ++i) {
      // Rounds to nearest with ties to even, the default floating-point mode.
      const float jittered = std::nearbyint(static_cast<float>(voice.velocities[i]) * expected.factors[i]);
      EXPECT_EQ(out.velocities[i], static_cast<int>(jittered)) << seed << " event " << i;
    }
  }
}

TEST(Humanize, MovesBoundariesButKeepsTheTotalLength) {
  Voice voice;
  // Lengths cycle through 1, 2 and 255 to test both edges of the byte range.
  for (int i = 0; i < 200; ++i) voice.Append(60, i % 3 == 0 ? 1 : (i % 3 == 1 ? 2 : 255), 80);
  SeededGenerator generator;
  generator.Reseed(42.0f);
  const Voice out = Humanize(voice, generator);
  EXPECT_EQ(VoiceDuration(out), VoiceDuration(voice));
  // Shows that at least one boundary actually moved.
  EXPECT_NE(out.durations, voice.durations);
  for (int i = 0; i < out.size(); ++i) {
    // One-unit notes never move; nothing reaches 0 or passes 255.
    if (voice.durations[i] == 1) {
      EXPECT_EQ(out.durations[i], 1) << i;
    }
    EXPECT_GE(out.durations[i], 1) << i;
    EXPECT_LE(std::abs(out.durations[i] - voice.durations[i]), 2) << i;
  }
}

TEST(Humanize, SameSeedSameResultAndVelocitiesStayInMidiRange) {
  Voice loud;
  for (int i = 0; i < 64; ++i) loud.Append(60, 24, 127);
  SeededGenerator a, b;
  a.Reseed(3.0f);
  b.Reseed(3.0f);
  const Voice first = Humanize(loud, a);
  EXPECT_EQ(first, Humanize(loud, b));
  // 127 times a factor up to 1.07 could pass 127, so this checks the result is capped.
  for (std::uint8_t v : first.velocities) EXPECT_LE(v, 127);
  EXPECT_EQ(EmptyVoice, Humanize(EmptyVoice, a));
}

TEST(Humanize, SoftensANoteEnteringAfterARestOnly) {
  // Pitches do not take part in the draws, so the three voices see the same ones.
  auto run = [](int before) {
    SeededGenerator generator;
    generator.Reseed(11.0f);
    return Humanize(MakeVoice({60, before, 62}, {24, 24, 24}, 100), generator);
  };
  const Voice afterNote = run(64);
  const Voice afterRest = run(128);
  const Voice afterOtherRest = run(129);
  // Only pitch 128 counts as a rest before a note here. The entering note is scaled by 0.67 and
  // rounded down.
  EXPECT_EQ(afterRest.velocities[2], static_cast<int>(std::floor(0.67 * afterNote.velocities[2])));
  EXPECT_EQ(afterOtherRest.velocities[2], afterNote.velocities[2]);
  // Softening changes velocity only, never timing.
  EXPECT_EQ(afterRest.durations, afterNote.durations);
}

TEST(ApplyExpression, ShapesEachNoteByArticulation) {
  struct Case { const char* name; Voice voice; int expression; Bytes pitches, durations, velocities; };
  // Normal articulation ends a note with a breath rest of at least 2 units: 24 gives 21 + 3, and
  // 10 gives 8 + 2. Staccato halves a note, with the rest taking the odd unit: 3 gives 1 + 2.
  // Notes under 3 units and rests are copied, with the rest keeping velocity 80. Legato returns
  // the input unchanged, tied merges repeats, and any other number gives an empty voice.
  const Case cases[] = {
      {"normal breath", MakeVoice({60}, {24}), 0, ByteList({60, 128}), ByteList({21, 3}), ByteList({80, 0})},
      {"normal gap at least 2", MakeVoice({60}, {10}), 0, ByteList({60, 128}), ByteList({8, 2}), ByteList({80, 0})},
      {"staccato halves", MakeVoice({60}, {24}), 1, ByteList({60, 128}), ByteList({12, 12}), ByteList({80, 0})},
      {"staccato of 3 units", MakeVoice({60}, {3}), 1, ByteList({60, 128}), ByteList({1, 2}), ByteList({80, 0})},
      {"short notes and rests copied, silent events dropped", MakeVoice({60, 128, 62}, {2, 24, 0}), 0,
       ByteList({60, 128}), ByteList({2, 24}), ByteList({80, 80})},
      {"legato untouched", MakeVoice({60, 60, 62}, {12, 12, 0}), 2, ByteList({60, 60, 62}), ByteList({12, 12, 0}),
       ByteList({80, 80, 80})},
      {"tied", MakeVoice({60, 60, 62}, {12, 12, 24}), 3, ByteList({60, 62}), ByteList({24, 24}), ByteList({80, 80})},
      {"unknown expression", MakeVoice({60}, {24}), -1, ByteList({}), ByteList({}), ByteList({})},
      {"past the list", MakeVoice({60}, {24}), 4, ByteList({}), ByteList({}), ByteList({})},
  };
  for (const Case& c : cases) {
    const Voice out = ApplyExpression(c.voice, c.expression);
    EXPECT_EQ(out.pitches, c.pitches) << c.name;
    EXPECT_EQ(out.durations, c.durations) << c.name;
    EXPECT_EQ(out.velocities, c.velocities) << c.name;
  }
}

}  // namespace
}  // namespace tessello
