/*
 * Tests ReadEventNotes, which turns a track's event bytes back into notes with start, length,
 * pitch, velocity and channel, and also reports the end tick, the longest note, the program and
 * the channel. The first test reads back bytes made by AppendTrackSetup and AppendVoice. The
 * second feeds hand-written bytes with overlapping notes, running status, velocity-0 offs, meta
 * events, and truncated or malformed input.
 */
#include "midi/event_notes.h"

#include <gtest/gtest.h>

#include "midi/midi_writer.h"
#include "support/voice_builders.h"

namespace tessello {
namespace {

TEST(ReadEventNotes, ReadsBackWhatTheWriterWroteFromAVoice) {
  // Rests between, at the start and at the end (written as a silent note pair).
  const Voice voice = MakeVoice({RestPitch, 60, 64, RestPitch, 67, 67, RestPitch}, {6, 24, 12, 48, 200, 1, 30});
  Bytes events;
  // Channel 4 and program 33 set here are what read.channel and read.program must report.
  AppendTrackSetup(events, 4, 33, 64, 90);
  AppendVoice(events, voice, 4);

  const EventNotes read = ReadEventNotes(events);
  std::vector<EventNote> expected;
  std::uint32_t at = 0;
  // Expected notes are rebuilt from the voice. Each entry moves the clock by its duration times
  // TicksPerUnit, but only pitches below RestPitch become notes, so the three rests add time and
  // no notes.
  for (int i = 0; i < voice.size(); ++i) {
    const std::uint32_t length = voice.durations[i] * TicksPerUnit;
    if (voice.pitches[i] < RestPitch) expected.push_back({at, length, voice.pitches[i], voice.velocities[i], 4});
    at += length;
  }
  ASSERT_EQ(read.notes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.notes[i].startTick, expected[i].startTick) << i;
    EXPECT_EQ(read.notes[i].lengthTicks, expected[i].lengthTicks) << i;
    EXPECT_EQ(read.notes[i].pitch, expected[i].pitch) << i;
    EXPECT_EQ(read.notes[i].velocity, expected[i].velocity) << i;
    EXPECT_EQ(read.notes[i].channel, 4) << i;
  }
  // The trailing rest's silent pair ends one tick into its last unit.
  EXPECT_EQ(read.endTick, at - TicksPerUnit + 1);
  // The longest note is the 200-unit one of pitch 67; the 48-unit rest before it does not count.
  EXPECT_EQ(read.longest, 200u * TicksPerUnit);
  EXPECT_EQ(read.program, 33);
  EXPECT_EQ(read.channel, 4);
}

// With two ons of pitch 60 at 0 and 16 and offs at 32 and 48, the first off closes the first on.
// Both notes are therefore 32 ticks long, not 48 and 16.
TEST(ReadEventNotes, PairsOverlapsInOrderAndKeepsWhatCameBeforeBadBytes) {
  struct Case {
    const char* what;
    Bytes events;
    std::vector<std::array<std::uint32_t, 3>> notes;  // start, length, pitch
    // Running status case: after 0x90, the bytes 52 90 at tick 8 start a second note, and its
    // running-status off at tick 20 gives a length of 12. The cut-off case still ends at 15
    // because the delta before the incomplete event counts. The off with nothing open is ignored.
    std::uint32_t endTick;
  } cases[] = {
      {"the same pitch twice: first on, first off",
       ByteList({0x00, 0x90, 60, 90, 0x10, 0x90, 60, 80, 0x10, 0x80, 60, 0, 0x10, 0x80, 60, 0}),
       {{0, 32, 60}, {16, 32, 60}}, 48},
      {"running status, velocity 0 as off, a meta event between",
       ByteList({0x00, 0x90, 50, 90, 0x08, 52, 90, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x08, 0x90, 50, 0, 0x04, 52, 0}),
       {{0, 16, 50}, {8, 12, 52}}, 20},
      {"a note left open ends with the track",
       ByteList({0x00, 0x90, 70, 90, 0x20, 0xFF, 0x2F, 0x00}), {{0, 32, 70}}, 32},
      {"cut off in the middle of an event", ByteList({0x00, 0x91, 40, 90, 0x0A, 0x81, 40, 0, 0x05, 0x91, 41}),
       {{0, 10, 40}}, 15},
      {"a data byte without a status first", ByteList({0x00, 60, 90}), {}, 0},
      {"an off with nothing open", ByteList({0x00, 0x80, 60, 0, 0x60, 0x90, 61, 1, 0x01, 0x80, 61, 0}),
       {{96, 1, 61}}, 97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EventNotes read = ReadEventNotes(c.events);
    // ASSERT stops the case before indexing read.notes when the count is wrong.
    ASSERT_EQ(read.notes.size(), c.notes.size());
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(read.notes[i].startTick, c.notes[i][0]);
      EXPECT_EQ(read.notes[i].lengthTicks, c.notes[i][1]);
      EXPECT_EQ(read.notes[i].pitch, c.notes[i][2]);
    }
    EXPECT_EQ(read.endTick, c.endTick);
  }
}

}  // namespace
}  // namespace tessello
