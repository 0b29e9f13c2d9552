#include "midi/note_count.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>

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

// Counting from the voices must find what counting the written bytes finds,
// at every position of the eight-event words and past their ends.
TEST(MidiNoteCount, VoicesCountAsTheBytesWrittenFromThem) {
  struct Event {
    int pitch, duration, velocity;
  };
  const Event kinds[] = {
      {60, 4, 80},   {RestPitch, 12, 0}, {62, 0, 80},  // no length: not written
      {64, 30, 0},                                     // velocity 0: written, not sounding
      {200, 8, 90},                                    // above the rests: silent
      {0, 1, 1},     {127, 255, 127},   {RestPitch, 0, 5}, {70, 2, 255},
  };
  std::array<Voice, TrackCount> voices{};
  MidiEventBuffers buffers;
  std::size_t written = 0;
  for (int t = 0; t < TrackCount; ++t) {
    // Lengths 0 to 30 and shifting orders, so each kind lands on every byte of a word.
    for (int i = 0; i < 2 * t - 1 + t % 3; ++i) {
      const Event& e = kinds[(i * 5 + t) % std::size(kinds)];
      voices[t].Append(e.pitch, e.duration, e.velocity);
      written += e.pitch < RestPitch && e.duration >= 1;
    }
    if (!voices[t].empty()) AppendVoice(buffers.tracks[t + 1], voices[t], t);
  }
  ASSERT_GT(CountNotes(buffers), 20);
  EXPECT_EQ(CountNotes(voices), CountNotes(buffers));
  std::size_t counted = 0;
  for (const Voice& voice : voices) counted += CountWrittenNotes(voice, false);
  EXPECT_EQ(counted, written);
}

}  // namespace
}  // namespace tessello
