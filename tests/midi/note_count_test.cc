#include "midi/note_count.h"

#include <gtest/gtest.h>

#include "midi/midi_writer.h"

namespace tessello {
namespace {

// Rests, zero-length notes, long deltas, set-up events and the trailing
// rest's silent pair are not notes; every other note-on is.
TEST(MidiNoteCount, CountsSoundingNoteOnsOnly) {
  Voice melody;
  melody.Append(60, 4, 80);
  melody.Append(RestPitch, 200, 0);  // a delta of several bytes
  melody.Append(62, 0, 80);          // no length: not written
  melody.Append(64, 127, 100);
  melody.Append(RestPitch, 12, 0);   // trailing: written as a silent pair
  Voice chords;
  for (int i = 0; i < 5; ++i) chords.Append(48 + i, 8, 70);
  MidiEventBuffers buffers;
  AppendTrackSetup(buffers.tracks[1], 0, 5, 64, 100);
  AppendVoice(buffers.tracks[1], melody, 0);
  AppendTrackSetup(buffers.tracks[3], 9, -1, 10, 90);
  AppendVoice(buffers.tracks[3], chords, 9);
  EXPECT_EQ(CountNotes(buffers), 2 + 5);
  EXPECT_EQ(CountNotes(MidiEventBuffers{}), 0);
}

}  // namespace
}  // namespace tessello
