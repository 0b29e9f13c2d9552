/*
 * Tests the MIDI writer: variable-length deltas from AppendVoice, and the layout of MidiFileBytes.
 * That layout is a header, a conductor track carrying tempo, time and key, and one named chunk for
 * each enabled track. SplitChunks cuts the file into typed chunk bodies so that each part can be
 * checked alone.
 */
#include "midi/midi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/track_events.h"
#include "support/midi_fixtures.h"
#include "support/voice_builders.h"

namespace tessello {
namespace {

using testing::Chunk;
using testing::ContextWithRows;
using testing::SplitChunks;

// The delta before a note is the rest in front of it, in ticks of a quarter of a unit.
TEST(AppendVoice, WritesVariableLengthDeltas) {
  // Units become ticks at four per unit, so 24 units give 96. Each delta byte carries seven bits,
  // with the high bit set on all but the last: 128 ticks is 0x81 0x00, and 16,384 ticks is 0x81
  // 0x80 0x00.
  struct Case {
    int units;
    Bytes bytes;
  } cases[] = {
      {0, ByteList({0x00})},
      {24, ByteList({0x60})},           // 96 ticks
      {31, ByteList({0x7C})},           // 124 ticks, the last one-byte value in units
      {32, ByteList({0x81, 0x00})},     // 128 ticks
      {48, ByteList({0x81, 0x40})},     // 192 ticks
      {4096, ByteList({0x81, 0x80, 0x00})},
  };
  for (const auto& c : cases) {
    Voice voice;
    // A duration fits in one byte, so long rests are split into pieces of at most 255 units. The
    // single expected delta shows that back-to-back rests merge into one.
    for (int rest = c.units; rest > 0; rest -= std::min(rest, 255)) voice.Append(RestPitch, std::min(rest, 255), 0);
    voice.Append(60, 24, 80);
    Bytes out;
    AppendVoice(out, voice, 0);
    // Checked first so that out[c.bytes.size()] below stays in range.
    ASSERT_GT(out.size(), c.bytes.size()) << "units " << c.units;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + c.bytes.size()), c.bytes) << "units " << c.units;
    // The note-on status for channel 0 must come straight after, proving the delta used exactly
    // the expected bytes.
    EXPECT_EQ(out[c.bytes.size()], 0x90) << "units " << c.units;
  }
}

TEST(MidiFileBytes, WritesHeaderConductorAndOneNamedChunkPerEnabledTrack) {
  ComposeContext context = ContextWithRows({0, 4, 9});
  ResetMidiTracks(context);
  const std::vector<Chunk> chunks = SplitChunks(MidiFileBytes(context.tempo, context.eventBuffers));

  // One header, the conductor track, and one chunk for each of the three rows.
  ASSERT_EQ(chunks.size(), 5u);
  EXPECT_EQ(chunks[0].type, "MThd");
  // Format 1, four track chunks, and 96 ticks per quarter note.
  EXPECT_EQ(chunks[0].body, ByteList({0x00, 0x01, 0x00, 0x04, 0x00, 0x60}));
  EXPECT_EQ(chunks[1].type, "MTrk");
  EXPECT_EQ(chunks[1].body, ByteList({0x00, 0xFF, 0x03, 0x00,                                // empty name
                               0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,              // tempo 120
                               0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,        // 4/4
                               0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,                    // C major
                               0x00, 0xFF, 0x2F, 0x00}));
  const char* names[] = {"Track 1", "Track 5", "Track 10"};
  // "Track 10" has one character more than the other two names.
  const std::size_t bodySizes[] = {34, 34, 35};  // empty voices: name, set-up, end of track
  for (int i = 0; i < 3; ++i) {
    const Bytes& body = chunks[2 + i].body;
    EXPECT_EQ(chunks[2 + i].type, "MTrk");
    ASSERT_EQ(body.size(), bodySizes[i]) << names[i];
    // The name meta event starts 00 FF 03, then byte 3 holds the name length, so the text begins
    // at byte 4.
    EXPECT_EQ(std::string(body.begin() + 4, body.begin() + 4 + body[3]), names[i]);
    EXPECT_EQ(Bytes(body.end() - 4, body.end()), ByteList({0x00, 0xFF, 0x2F, 0x00}));
  }
}

TEST(MidiFileBytes, TempoBytesFollowTheQuarterNoteLength) {
  struct Case {
    int tempo;
    Bytes bytes;
  } cases[] = {{120, ByteList({0x07, 0xA1, 0x20})}, {60, ByteList({0x0F, 0x42, 0x20})}, {4, ByteList({0xE4, 0xDE, 0x20})}};
  for (const auto& c : cases) {
    ComposeContext context = ContextWithRows({});
    context.tempo = c.tempo;
    const Bytes file = MidiFileBytes(context.tempo, context.eventBuffers);
    ASSERT_GE(file.size(), 33u);
    // Offset 30 is 14 header bytes, plus 8 for the MTrk type and length, plus 4 for the empty
    // name, plus the 00 FF 51 03 prefix. The three tempo bytes follow there.
    EXPECT_EQ(Bytes(file.begin() + 30, file.begin() + 33), c.bytes) << "tempo " << c.tempo;
  }
}

TEST(MidiFileBytes, LongTrackGetsItsFullFourByteLength) {
  ComposeContext context = ContextWithRows({0});
  ResetMidiTracks(context);
  Voice voice;
  for (int i = 0; i < 9000; ++i) voice.Append(60, 24, 80);  // 72,000 event bytes
  context.trackVoices[0] = voice;
  Interruption host;
  AppendVoiceEvents(context, host);
  const std::vector<Chunk> chunks = SplitChunks(MidiFileBytes(context.tempo, context.eventBuffers));
  ASSERT_EQ(chunks.size(), 3u);
  // Name 11, set-up 19, and 9000 notes of 8 bytes each, 72,000 in all, plus 4 for the end of
  // track. The total, 72,034, does not fit in two length bytes.
  EXPECT_EQ(chunks[2].body.size(), 11u + 19u + 72000u + 4u);
}

}  // namespace
}  // namespace tessello
