// The MIDI outputs against a real JACK server (dummy driver) and, where the
// machine has one, the ALSA sequencer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "playback/jack_fixture.h"
#include "playback/midi_file_player.h"
#include "playback/midi_output.h"
#include "playback/playback_fixtures.h"
#include "playback/song_sender.h"

namespace tessello {
namespace {

using testing::DummyJackServer;
using testing::JackRecorder;
using testing::RecordedEvent;
using testing::SmfBuilder;
using testing::TempFolder;

// Sleeps on the wall clock; it serves as the polling step of WaitOutput and as the reference
// interval in the ALSA clock check.
void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The dummy driver's clock lags the wall clock on a busy machine: waits go by the output's clock.
void WaitOutput(const MidiOutput& output, double ms) {
  const double until = output.NowMs() + ms;
  // The wall-clock bound of three times the wait plus 5 s keeps a stalled or closed output clock
  // from hanging the test; the loop then returns early instead.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(3 * ms) + 5000);
  while (output.NowMs() < until && std::chrono::steady_clock::now() < giveUp) Wait(5);
}

// Masking with 0xE0 keeps the top three bits, so both note off (0x8n) and note on (0x9n) on any
// channel match.
bool IsNote(const RecordedEvent& e) { return (e.bytes[0] & 0xE0) == 0x80; }

// A note on with velocity 0 acts as a note end, so it is excluded here.
bool IsNoteOn(const RecordedEvent& e) { return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0; }

// Expects 32 events from `from`: for each channel in order, control change 123 (all notes off)
// followed by 121 (reset all controllers); the tests look for this block at the start of playing
// and after a stop.
bool IsSilenceBlock(const std::vector<RecordedEvent>& events, size_t from) {
  if (events.size() < from + 32) return false;
  for (int channel = 0; channel < 16; ++channel) {
    const RecordedEvent& off = events[from + 2 * channel];
    const RecordedEvent& reset = events[from + 2 * channel + 1];
    if (off.bytes[0] != (0xB0 | channel) || off.bytes[1] != 123) return false;
    if (reset.bytes[0] != (0xB0 | channel) || reset.bytes[1] != 121) return false;
  }
  return true;
}

// Each test gets a dummy-driver JACK server, a recorder port on it and a MIDI output opened
// towards that port; the test is skipped when the server could not start.
class JackOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.Ready()) GTEST_SKIP() << "jackd (jackd2) with the dummy driver did not start";
    std::string error;
    output_ = OpenJackMidiOutput(recorder_.PortName(), error);
    ASSERT_TRUE(output_) << error;
    // A new connection carries events from the next graph cycle on.
    WaitOutput(*output_, 50);
  }

  DummyJackServer server_;
  JackRecorder recorder_;
  std::unique_ptr<MidiOutput> output_;
};

// Composes the default piece with the CLI, plays its first 20 s and compares each recorded event
// with the file's in order; times are measured from an anchor event, since the recording's first
// frame has no fixed relation to the song's zero.
TEST_F(JackOutputTest, DefaultPieceLeavesWithinAMillisecondOfTheFilesTimes) {
  TempFolder folder;
  const std::string midi = folder.File("default.mid");
  ASSERT_EQ(std::system(("'" + std::string(TESSELLO_CLI_PATH) + "' compose -q -o " + midi).c_str()), 0);
  SongReadResult read = ReadMidiSongFile(midi);
  ASSERT_TRUE(read.ok) << read.reason;
  const MidiSong& song = read.song;

  SongSender sender(song, *output_);
  sender.Play(0.0);
  WaitOutput(*output_, 20400);
  sender.Stop();

  std::vector<RecordedEvent> got = recorder_.Events();
  ASSERT_TRUE(IsSilenceBlock(got, 0));
  // Dropping the opening silence block lines up index i of `got` with event i of the song.
  got.erase(got.begin(), got.begin() + 32);
  std::vector<SongEvent> expected;
  for (const SongEvent& e : song.events)
    if (e.ms < 20000.0) expected.push_back(e);
  ASSERT_GE(got.size(), expected.size());
  ASSERT_GT(expected.size(), 50u);
  std::vector<double> errors;
  size_t skipped = 0;
  // The anchor is the first event not flagged afterSkip, because a frame recorded after a
  // server-skipped cycle is unreliable and cannot serve as the zero.
  size_t anchor = 0;
  while (anchor < expected.size() && got[anchor].afterSkip) ++anchor;
  ASSERT_LT(anchor, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(got[i].bytes[0], expected[i].status) << "event " << i;
    ASSERT_EQ(got[i].bytes[1], expected[i].data1) << "event " << i;
    if (got[i].afterSkip) {
      ++skipped;
      continue;
    }
    // Converts frames to ms: for example, 48000 frames at a rate of 48000 give 1000 ms, which is
    // then compared with the file's own gap from the anchor event.
    const double gotMs = (double(got[i].frame) - double(got[anchor].frame)) * 1000.0 / recorder_.Rate();
    errors.push_back(std::abs(gotMs - (expected[i].ms - expected[anchor].ms)));
  }
  std::sort(errors.begin(), errors.end());
  // For an even count, the median takes the upper of the two middle values.
  const double median = errors[errors.size() / 2], worst = errors.back();
  std::printf("JACK timing over %zu events: median error %.3f ms, max %.3f ms (%zu after server-skipped cycles)\n",
              errors.size(), median, worst, skipped);
  // Skipped cycles come from the machine's load, not the output; a few are tolerated.
  EXPECT_LE(skipped, expected.size() / 20);
  EXPECT_LE(median, 1.0);
  EXPECT_LE(worst, 3.0);
}

// Half a second a quarter, then twice as fast from tick 192 (1 s).
MidiSong TwoTempoSong() {
  // At 96 ticks a quarter, tick 192 is 1000 ms. The program change at tick 48 (250 ms) replaces
  // channel 1's program 9 with 11. Note i starts at tick 96 + 96i, so note 0 starts at 500 ms and
  // each later note i at 1000 + 250(i − 1) ms, each lasting one quarter.
  SmfBuilder smf;
  smf.Track().Tempo(0, 500000).Tempo(192, 250000).EndOfTrack();
  smf.Track()
      .Event(0, {0xB0, 0, 2})
      .Event(0, {0xC0, 5})
      .Event(0, {0xB0, 7, 100})
      .Event(0, {0xC1, 9})
      .Event(0, {0xB1, 10, 30})
      .Event(0, {0xE1, 0x10, 0x50})
      .Event(48, {0xC1, 11});
  for (int i = 0; i < 16; ++i) smf.Event(i ? 0 : 48, {0x90, uint8_t(60 + i), 90}).Event(96, {0x80, uint8_t(60 + i), 0});
  smf.EndOfTrack();
  SongReadResult read = ReadMidiSong(smf.Bytes());
  EXPECT_TRUE(read.ok);
  return read.song;
}

TEST_F(JackOutputTest, NotesFollowTempoChanges) {
  const MidiSong song = TwoTempoSong();
  SongSender sender(song, *output_);
  sender.Play(0.0);
  // The last note ends at tick 1632, which is 4750 ms; the extra 300 ms gives the sender time to
  // reach its end.
  WaitOutput(*output_, song.lengthMs + 300);
  EXPECT_TRUE(sender.Ended());
  EXPECT_FALSE(sender.Playing());

  std::vector<RecordedEvent> ons;
  for (const RecordedEvent& e : recorder_.Events())
    if (IsNoteOn(e)) ons.push_back(e);
  ASSERT_EQ(ons.size(), 16u);
  // Quarters of 500 ms before the change at 1 s, of 250 ms after it.
  for (size_t i = 1; i < ons.size(); ++i) {
    const double gap = double(ons[i].frame - ons[i - 1].frame) * 1000.0 / recorder_.Rate();
    // Gaps that touch an event recorded after a skipped cycle are not checked, since their frames
    // are unreliable.
    if (ons[i].afterSkip || ons[i - 1].afterSkip) continue;
    EXPECT_NEAR(gap, i == 1 ? 500.0 : 250.0, 1.0) << "note " << i;
  }
}

// Playback starts at 1600 ms. Note 3 (pitch 63) sounds from 1500 to 1750 ms, so the first note
// message must be its end at 1750 ms, followed by note 4 starting at the same time.
TEST_F(JackOutputTest, SeekSilencesThenChasesEachChannelBeforeTheFirstNote) {
  const MidiSong song = TwoTempoSong();
  SongSender sender(song, *output_);
  sender.Play(1600.0);
  WaitOutput(*output_, 400);
  sender.Stop();
  WaitOutput(*output_, 100);

  const std::vector<RecordedEvent> got = recorder_.Events();
  ASSERT_TRUE(IsSilenceBlock(got, 0));
  const auto firstNote = std::find_if(got.begin(), got.end(), IsNote);
  ASSERT_NE(firstNote, got.end());
  std::vector<std::vector<uint8_t>> before;
  // The events between the silence block and the first note are the chase: each channel's
  // controllers, program and pitch bend that are in force at the seek point.
  for (auto it = got.begin() + 32; it != firstNote; ++it) before.push_back({it->bytes[0], it->bytes[1], it->bytes[2]});
  // Two-byte messages are recorded with a third byte of 0. Channel 1's program is 11, the value
  // set at tick 48, not the 9 set at tick 0.
  const std::vector<std::vector<uint8_t>> expected = {
      {0xB0, 0, 2}, {0xC0, 5, 0}, {0xB0, 7, 100}, {0xC1, 11, 0}, {0xB1, 10, 30}, {0xE1, 0x10, 0x50}};
  EXPECT_EQ(before, expected);
  // The note sounding at 1.6 s is not restarted: its end comes first, then the next note.
  EXPECT_EQ(firstNote->bytes[0], 0x80);
  EXPECT_EQ(firstNote->bytes[1], 60 + 3);
  ASSERT_LT(firstNote + 1, got.end());
  EXPECT_TRUE(IsNoteOn(firstNote[1]));
  EXPECT_EQ(firstNote[1].bytes[1], 60 + 4);
  // Stopping dropped the queued notes and silenced every channel last.
  ASSERT_GE(got.size(), 32u);
  EXPECT_TRUE(IsSilenceBlock(got, got.size() - 32));
  // A further 300 ms with an unchanged count shows that nothing queued before the stop arrives
  // later.
  WaitOutput(*output_, 300);
  EXPECT_EQ(recorder_.Events().size(), got.size());
}

// Closing the recorder's port mid-piece must make the sender report Lost and stop playing; Stop
// must still be callable afterwards.
TEST_F(JackOutputTest, DestinationVanishingMidPieceStopsTheSender) {
  const MidiSong song = TwoTempoSong();
  SongSender sender(song, *output_);
  sender.Play(0.0);
  WaitOutput(*output_, 200);
  recorder_.Close();
  WaitOutput(*output_, 200);
  EXPECT_TRUE(sender.Lost());
  EXPECT_FALSE(sender.Playing());
  sender.Stop();
}

TEST(JackOutput, WithoutAServerSaysSo) {
  // Points the JACK client at a server name where nothing runs, so opening fails with the
  // no-server message.
  setenv("JACK_DEFAULT_SERVER", "tessello-none-running", 1);
  std::string error;
  EXPECT_FALSE(OpenJackMidiOutput("", error));
  EXPECT_EQ(error, "no JACK server running");
  std::vector<std::string> notes;
  // The port listing also carries the failure, as a note prefixed "JACK:".
  ListMidiPorts(&notes);
  EXPECT_NE(std::find(notes.begin(), notes.end(), "JACK: no JACK server running"), notes.end());
}

TEST(AlsaOutput, OpensItsPortAndQueueAndStampsTimes) {
  // The test is skipped where the sequencer device cannot be opened for both reading and writing.
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer: /dev/snd/seq is missing";
  std::string error;
  std::unique_ptr<MidiOutput> output = OpenAlsaMidiOutput("", error);
  ASSERT_TRUE(output) << error;
  const double before = output->NowMs();
  Wait(100);
  // Over 100 ms of wall time, the output's clock must advance by 100 ms within 20 ms.
  EXPECT_NEAR(output->NowMs() - before, 100.0, 20.0);
  EXPECT_TRUE(output->Send(output->NowMs() + 50, 0x90, 60, 90));
  output->Silence();
  EXPECT_TRUE(output->Alive());
}

}  // namespace
}  // namespace tessello

namespace tessello {
namespace {

// Records what the player reports. `notices` sits behind `mutex`, which the test also takes before
// reading it; endCode keeps 0 until PlayerEnded stores a code.
class Listener : public PlayerListener {
 public:
  void PlayerStatusUpdate() override {}
  void PlayerEnded(int code) override { endCode = code; }
  void PlayerNotice(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    notices.push_back(text);
  }
  std::atomic<int> endCode{0};
  std::mutex mutex;
  std::vector<std::string> notices;
};

// SimpleSong(4) has four quarters at 120 bpm on two channels: 2000 ms and 8 note ons. Stopping at
// about 700 ms must hold the position, and playing again must continue to the end with code 1,
// each note on recorded exactly once.
TEST_F(JackOutputTest, PlayerTransportOnAPortEndsAndResumesWhereItStopped) {
  TempFolder folder;
  const std::string path = folder.File("song.mid");
  testing::WriteBytes(path, testing::SimpleSong(4));  // two seconds
  // The reference is taken before the move, so the waits can still read the output's clock after
  // the player owns it.
  MidiOutput& port = *output_;
  MidiFilePlayer player(PlayerOptions{"", {}, 50, 44100.0});
  Listener listener;
  player.SetListener(&listener);
  player.UseMidiOutput(std::move(output_));
  ASSERT_TRUE(player.Open(path));
  EXPECT_EQ(player.AudioOutput(), "JACK recorder:in");
  player.Play();
  WaitOutput(port, 700);
  player.Stop();
  const int64_t held = player.PositionMs();
  EXPECT_NEAR(double(held), 700.0, 60.0);
  EXPECT_EQ(player.Mode(), PlayerMode::Stopped);
  WaitOutput(port, 300);
  EXPECT_EQ(player.PositionMs(), held);
  player.Play();
  // Waits for the remaining 2000 − held ms plus a 400 ms margin.
  WaitOutput(port, 2000 - double(held) + 400);
  EXPECT_EQ(listener.endCode, 1);
  EXPECT_EQ(player.Mode(), PlayerMode::Stopped);

  // Each quarter's note arrived once: nothing replayed or lost across the stop.
  int ons = 0;
  for (const RecordedEvent& e : recorder_.Events()) ons += IsNoteOn(e);
  EXPECT_EQ(ons, 2 * 4);
  // `listener` is declared after the player and so is destroyed first, which is why it is detached
  // here.
  player.SetListener(nullptr);
}

// Closing the recorder's port 300 ms into a 4 s song must stop the player and post exactly one
// notice, leaving endCode at 0.
TEST_F(JackOutputTest, PlayerStopsWithANoticeWhenThePortVanishes) {
  TempFolder folder;
  const std::string path = folder.File("song.mid");
  testing::WriteBytes(path, testing::SimpleSong(8));
  MidiOutput& port = *output_;
  MidiFilePlayer player(PlayerOptions{"", {}, 50, 44100.0});
  Listener listener;
  player.SetListener(&listener);
  player.UseMidiOutput(std::move(output_));
  ASSERT_TRUE(player.Open(path));
  player.Play();
  WaitOutput(port, 300);
  recorder_.Close();
  WaitOutput(port, 300);
  EXPECT_EQ(player.Mode(), PlayerMode::Stopped);
  {
    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.notices, std::vector<std::string>{"the MIDI output went away: playing stopped"});
  }
  EXPECT_EQ(listener.endCode, 0);
  player.SetListener(nullptr);
}

}  // namespace
}  // namespace tessello
