/*
 * Tests the conversion of track voices into per-track MIDI event bytes: AppendVoiceEvents for
 * notes and rests, ResetMidiTracks for each track's opening set-up events, and FitTracksToRanges,
 * which folds pitches into each track's range and then converts. Event buffers are offset by one
 * from tracks, so track t writes buffer t + 1. AppendVoiceEvents and FitTracksToRanges poll an
 * Interruption host between tracks; a setting change reported there stops the work, and the call
 * returns false.
 */
#include "engine/track_events.h"

#include <gtest/gtest.h>

#include "support/midi_fixtures.h"
#include "support/voice_builders.h"

namespace tessello {
namespace {

using testing::ContextWithRows;
using testing::VoiceOfEvents;
using testing::StopAfter;

TEST(AppendVoiceEvents, ConvertsNotesRestsAndTrailingSilence) {
  struct Case {
    const char* what;
    Voice voice;
    Bytes events;
  } cases[] = {
      {"one quarter C4", VoiceOfEvents({{60, 24, 80}}), ByteList({0x00, 0x92, 0x3C, 0x50, 0x60, 0x82, 0x3C, 0x00})},
      {"rest before a note", VoiceOfEvents({{128, 24, 0}, {60, 12, 70}}),
       ByteList({0x60, 0x92, 0x3C, 70, 0x30, 0x82, 0x3C, 0x00})},
      {"two-byte duration", VoiceOfEvents({{62, 48, 80}}), ByteList({0x00, 0x92, 62, 80, 0x81, 0x40, 0x82, 62, 0x00})},
      {"trailing rest", VoiceOfEvents({{60, 24, 80}, {128, 24, 0}}),
       ByteList({0x00, 0x92, 0x3C, 0x50, 0x60, 0x82, 0x3C, 0x00, 0x5C, 0x92, 0x00, 0x00, 0x01, 0x82, 0x00, 0x00})},
      {"zero duration is silent", VoiceOfEvents({{64, 0, 90}, {60, 24, 80}}),
       ByteList({0x00, 0x92, 0x3C, 0x50, 0x60, 0x82, 0x3C, 0x00})},
      {"rests add up, pitch 200 is a rest", VoiceOfEvents({{128, 12, 0}, {200, 12, 0}, {60, 6, 80}}),
       ByteList({0x60, 0x92, 0x3C, 0x50, 0x18, 0x82, 0x3C, 0x00})},
  };
  // The cases show these rules: a zero-duration event writes nothing, consecutive rests merge into
  // one delay before the next note, pitch 200 rests like 128, and a trailing rest adds bytes after
  // the last note so that the silence is kept.
  for (const auto& c : cases) {
    ComposeContext context = ContextWithRows({});
    // Track 0 plays on channel 2 and is written to buffer 1.
    context.trackChannel[0] = 2;
    context.trackVoices[0] = c.voice;
    Interruption host;
    // The plain Interruption never reports a change, so the conversion completes.
    EXPECT_TRUE(AppendVoiceEvents(context, host));
    EXPECT_EQ(context.eventBuffers.tracks[1], c.events) << c.what;
  }
}

TEST(AppendVoiceEvents, StopsRightAfterTheTrackDuringWhichSettingsChanged) {
  ComposeContext context = ContextWithRows({});
  for (auto& voice : context.trackVoices) voice = VoiceOfEvents({{60, 24, 80}});
  StopAfter host(2);  // Cancel pressed while the second track was converted
  EXPECT_FALSE(AppendVoiceEvents(context, host));
  // Both tracks converted before the stop stay in their buffers, and the third track is not
  // written.
  EXPECT_EQ(host.calls, 2);
  EXPECT_FALSE(context.eventBuffers.tracks[1].empty());
  EXPECT_FALSE(context.eventBuffers.tracks[2].empty());
  EXPECT_TRUE(context.eventBuffers.tracks[3].empty());
}

TEST(ResetMidiTracks, WritesClampedSetUpEventsOfEnabledTracksOnly) {
  ComposeContext context = ContextWithRows({0, 3});
  context.trackKind[3] = "  Ostinato ";
  context.trackKind[5] = " DisAbled ";  // disabled whatever its case and spaces
  // Out-of-range numbers for track 3 are clamped in its set-up events: program -1 writes 0, pan
  // 300 writes 127 and volume -4 writes 0.
  context.trackChannel[3] = 20;
  context.trackInstrument[3] = -1;
  context.trackPan[3] = 300;
  context.trackVolume[3] = -4;
  context.eventBuffers.tracks[0] = ByteList({1, 2, 3});
  context.eventBuffers.tracks[16] = ByteList({1, 2, 3});
  ResetMidiTracks(context);

  EXPECT_EQ(context.eventBuffers.tracks[1],
            ByteList({0x00, 0xC0, 5, 0x00, 0xB0, 0x5D, 0x14, 0x00, 0xB0, 0x0A, 64, 0x00, 0xB0, 0x5B, 0x64, 0x00, 0xB0,
               0x07, 90}));
  EXPECT_EQ(context.eventBuffers.tracks[4],
            ByteList({0x00, 0xCF, 0, 0x00, 0xBF, 0x5D, 0x14, 0x00, 0xBF, 0x0A, 127, 0x00, 0xBF, 0x5B, 0x64, 0x00, 0xBF,
               0x07, 0}));
  // Buffers 0 and 16 are cleared although they held bytes, and tracks 1, 2, 4 and 5 write nothing.
  for (int t : {0, 2, 3, 5, 6, 16}) EXPECT_TRUE(context.eventBuffers.tracks[t].empty()) << "buffer " << t;
}

// Lets a given number of tracks pass, then reports a changed setting.
class StoppingHost : public Interruption {
 public:
  explicit StoppingHost(int yields) : yieldsLeft_(yields) {}
  void ProcessPendingInput() override {
    // Counts down once per poll and reports a change on the poll that reaches zero.
    if (--yieldsLeft_ == 0) MarkSettingsChanged();
  }

 private:
  int yieldsLeft_;
};

ComposeContext RangeFixture() {
  ComposeContext context;
  for (int t = 0; t < TrackCount; ++t) {
    context.trackKind[t] = "GENERAL";
    context.trackPitchMin[t] = 48;
    context.trackPitchMax[t] = 72;
    context.trackChannel[t] = t;
    // Pitches below, inside and above 48 to 72, plus a rest. Velocities differ by track so the
    // tracks can be told apart.
    context.trackVoices[t] = MakeVoice({64, 5, RestPitch, 127}, {24, 12, 6, 48}, 70 + t);
  }
  // Track 1 is a drum kit despite its case and spacing; track 2 is an ostinato with a range
  // narrower than an octave.
  context.trackKind[1] = " drums 1 ";
  context.trackKind[2] = "OSTINATO 2/4";
  context.trackPitchMin[2] = 60;
  context.trackPitchMax[2] = 65;
  return context;
}

TEST(FitTracksToRanges, FoldsMelodicTracksByOctavesAndLeavesDrumKeys) {
  ComposeContext context = RangeFixture();
  const ComposeContext before = context;
  Interruption host;
  ASSERT_TRUE(FitTracksToRanges(context, host));

  // 5 rises by four octaves to 53 and 127 falls by five octaves to 67, while 64 and the rest are
  // untouched.
  EXPECT_EQ(context.trackVoices[0].pitches, (Bytes{64, 53, RestPitch, 67}));
  // The drum track's keys are left as they are.
  EXPECT_EQ(context.trackVoices[1].pitches, before.trackVoices[1].pitches);
  // A range narrower than an octave: the raise to the minimum comes last.
  EXPECT_EQ(context.trackVoices[2].pitches, (Bytes{64, 65, RestPitch, 67}));
  for (int t = 0; t < TrackCount; ++t) {
    EXPECT_EQ(context.trackVoices[t].durations, before.trackVoices[t].durations) << "track " << t;
    EXPECT_EQ(context.trackVoices[t].velocities, before.trackVoices[t].velocities) << "track " << t;
  }
  // A complete fit goes on to convert the voices into event buffers.
  EXPECT_FALSE(context.eventBuffers.tracks[1].empty());
}

TEST(FitTracksToRanges, InterruptionStopsFittingAndConvertsNothing) {
  ComposeContext context = RangeFixture();
  const ComposeContext before = context;
  // The third poll reports a change, so tracks 0 to 2 are fitted and the rest keep their pitches.
  StoppingHost host(3);
  EXPECT_FALSE(FitTracksToRanges(context, host));

  EXPECT_EQ(context.trackVoices[0].pitches, (Bytes{64, 53, RestPitch, 67}));
  EXPECT_EQ(context.trackVoices[2].pitches, (Bytes{64, 65, RestPitch, 67}));
  for (int t = 3; t < TrackCount; ++t) {
    EXPECT_EQ(context.trackVoices[t], before.trackVoices[t]) << "track " << t;
  }
  // No buffer changes, since conversion only follows a completed fit.
  EXPECT_EQ(context.eventBuffers.tracks, before.eventBuffers.tracks);
}

}  // namespace
}  // namespace tessello
