#include "playback/song_synth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "playback/playback_fixtures.h"
#include "playback/sound_font.h"

namespace tessello {
namespace {

using testing::SmfBuilder;

// Channel 0 is silent (volume 0) for the first 2 s, then loud; a tempo change
// at 1 s doubles the speed. Quarter notes throughout.
MidiSong QuietThenLoud() {
  SmfBuilder smf;
  smf.Track().Tempo(0, 500000).Tempo(192, 250000).EndOfTrack();
  smf.Track().Event(0, {0xC0, 0}).Event(0, {0xB0, 7, 0});
  for (int i = 0; i < 24; ++i) {
    if (i == 6) smf.Event(0, {0xB0, 7, 110});  // tick 576: 1 s, then 4 quarters of 250 ms
    smf.Event(0, {0x90, uint8_t(60 + i % 5), 100}).Event(96, {0x80, uint8_t(60 + i % 5), 0});
  }
  smf.EndOfTrack();
  SongReadResult read = ReadMidiSong(smf.Bytes());
  EXPECT_TRUE(read.ok) << read.reason;
  return read.song;
}

// The loudest sample between `from` and `to` seconds from now.
float Peak(SongSynth& synth, double from, double to) {
  std::vector<float> left(4096), right(4096);
  float peak = 0.0f;
  const int64_t begin = int64_t(from * synth.SampleRate()), end = int64_t(to * synth.SampleRate());
  for (int64_t at = 0; at < end;) {
    const int count = int(std::min<int64_t>(4096, end - at));
    synth.Render(left.data(), right.data(), count);
    for (int i = 0; i < count; ++i) {
      if (at + i >= begin) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    at += count;
  }
  return peak;
}

TEST(SongSynth, SeekLandsWithinOneTickAndRestoresTheTracksSetUp) {
  const MidiSong song = QuietThenLoud();
  ASSERT_DOUBLE_EQ(song.MsAtTick(576), 2000.0);
  std::string reason;
  auto synth = SongSynth::Create(FindSoundFont("").path, 44100.0, reason);
  ASSERT_TRUE(synth) << reason;
  synth->Load(&song);

  for (double target : {0.0, 999.0, 1500.0, 2000.0, 2345.6, song.lengthMs}) {
    synth->Seek(target);
    EXPECT_NEAR(synth->PositionMs(), target, song.MsPerTickAt(target)) << target;
  }
  synth->Seek(song.lengthMs + 5000.0);
  EXPECT_TRUE(synth->AtEnd());

  // After a seek the volume in force is the one set before the target,
  // whichever way the seek went (the reverb of the cut notes dies away first).
  synth->Seek(3000.0);
  synth->Start();
  EXPECT_GT(Peak(*synth, 0.0, 0.5), 0.01f);
  synth->Seek(300.0);
  EXPECT_LT(Peak(*synth, 0.9, 1.6), 1e-4f);
  synth->Seek(2500.0);
  EXPECT_GT(Peak(*synth, 0.0, 0.5), 0.01f);

  // Stopped: nothing moves, no voice is left, and only the reverb decays.
  synth->Pause();
  const int64_t held = synth->PositionFrames();
  Peak(*synth, 0.0, 0.01);
  EXPECT_EQ(synth->ActiveVoices(), 0);
  EXPECT_LT(Peak(*synth, 0.0, 0.1), 0.02f);
  EXPECT_LT(Peak(*synth, 0.8, 1.0), 1e-4f);
  EXPECT_EQ(synth->PositionFrames(), held);
}


// Two organ notes on channel 0 (0-5 s, 5-10 s) and one on channel 1 from 2 s, at 120 bpm.
MidiSong HeldNotes() {
  SmfBuilder smf;
  smf.Track().Tempo(0, 500000).EndOfTrack();
  smf.Track().Event(0, {0xC0, 19}).Event(0, {0x90, 60, 100}).Event(960, {0x80, 60, 0});
  smf.Event(0, {0x90, 64, 100}).Event(960, {0x80, 64, 0}).EndOfTrack();
  smf.Track().Event(0, {0xC1, 19}).Event(384, {0x91, 67, 100}).Event(1536, {0x81, 67, 0}).EndOfTrack();
  SongReadResult read = ReadMidiSong(smf.Bytes());
  EXPECT_TRUE(read.ok) << read.reason;
  return read.song;
}

TEST(SongSynth, ASilencedChannelEndsItsSoundingNoteAtOnceAndStartsNoOther) {
  const MidiSong song = HeldNotes();
  std::string reason;
  auto synth = SongSynth::Create(FindSoundFont("").path, 44100.0, reason);
  ASSERT_TRUE(synth) << reason;
  synth->Load(&song);
  synth->Start();
  Peak(*synth, 0.0, 1.0);
  ASSERT_GT(synth->ActiveVoices(), 0);

  synth->SetSilencedChannels(1 << 0);
  Peak(*synth, 0.0, 0.01);
  EXPECT_EQ(synth->ActiveVoices(), 0) << "the held note of channel 0 still sounds";

  Peak(*synth, 0.0, 2.0);  // to 3 s: channel 1 plays on
  const int channelOneVoices = synth->ActiveVoices();
  EXPECT_GT(channelOneVoices, 0);
  Peak(*synth, 0.0, 2.5);  // to 5.5 s: channel 0's second note was due at 5 s
  EXPECT_EQ(synth->ActiveVoices(), channelOneVoices);

  // Kept across loading, and let back in from the next note on.
  synth->Load(&song);
  EXPECT_EQ(synth->SilencedChannels(), 1 << 0);
  synth->SetSilencedChannels(0);
  synth->Start();
  Peak(*synth, 0.0, 0.5);
  EXPECT_GT(synth->ActiveVoices(), 0);
}

}  // namespace
}  // namespace tessello
