/*
 * Tests MidiFilePlayer's modes, clock, end report, idle shutdown and refusal of bad files, then
 * sound-font lookup and the settings file. The fixture tests share one player, built once for the
 * suite with no audio drivers. Each test installs a fresh RecordingListener in SetUp, and TearDown
 * closes the player and removes that listener. RecordingListener gathers the calls the player
 * makes from its own thread under a mutex, and TimedPlay bounds PositionMs by wall time measured
 * around Play. Tests that need other options build a player of their own.
 */
#include "playback/midi_file_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "playback/playback_fixtures.h"
#include "playback/sound_font.h"

namespace tessello {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempFolder;
using testing::WriteBytes;

// Records what the player reports, from its thread.
class RecordingListener : public PlayerListener {
 public:
  void PlayerStatusUpdate() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++statusUpdates;
  }
  // Stores the code and the time, then wakes WaitForEnd.
  void PlayerEnded(int notifyCode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    endCodes.push_back(notifyCode);
    endedAt = Clock::now();
    changed_.notify_all();
  }
  // Notices also wake waiters, but WaitForEnd only returns true once an end code exists.
  void PlayerNotice(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notices.push_back(text);
    changed_.notify_all();
  }
  // Returns false on timeout; the predicate also covers an end that was recorded before the wait
  // began.
  bool WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return !endCodes.empty(); });
  }
  // Copies one field under the lock, for example Read(&RecordingListener::endCodes), because the
  // player thread writes these fields.
  template <typename T>
  T Read(T RecordingListener::*field) {
    std::lock_guard<std::mutex> lock(mutex_);
    return this->*field;
  }

  int statusUpdates = 0;
  std::vector<int> endCodes;
  std::vector<std::string> notices;
  Clock::time_point endedAt;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

PlayerOptions SilentOptions() {
  PlayerOptions options;
  // An empty driver list is what the suite's shared player uses so that its tests play silently.
  options.audioDrivers = {};
  return options;
}

// A Play timed from outside. The player's clock starts somewhere inside Play
// (opening the output may take a while on a busy machine), so a position is
// checked against the wall time since Play returned and since it was called,
// a few output blocks either way.
class TimedPlay {
 public:
  // called_ is taken before Play and returned_ after it, so together they bracket the moment the
  // player's clock started.
  explicit TimedPlay(MidiFilePlayer& player) : player_(player), called_(Clock::now()) {
    player_.Play();
    returned_ = Clock::now();
  }
  // Example: with fromMs 0 and 600 ms between returned_ and before, the position must be at least
  // 350; it may be at most fromMs plus the time since called_ plus 250. The position is returned
  // for later checks.
  int64_t ExpectOnTheClock(int64_t fromMs) const {
    const Clock::time_point before = Clock::now();
    const int64_t position = player_.PositionMs();
    const Clock::time_point after = Clock::now();
    EXPECT_GE(double(position), double(fromMs) + Ms(before - returned_) - kSlackMs) << "from " << fromMs;
    // Even when the slack pushes the lower bound below the start, the position may never be behind
    // fromMs.
    EXPECT_GE(position, fromMs);
    EXPECT_LE(double(position), double(fromMs) + Ms(after - called_) + kSlackMs) << "from " << fromMs;
    return position;
  }

 private:
  static constexpr double kSlackMs = 250.0;
  static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
  MidiFilePlayer& player_;
  Clock::time_point called_, returned_;
};

// One player for the suite: loading the SoundFont is the slow part.
class MidiFilePlayerTest : public ::testing::Test {
 protected:
  // Created once and deleted in TearDownTestSuite, so every test in the suite finds the same
  // player.
  static void SetUpTestSuite() { player_ = new MidiFilePlayer(SilentOptions()); }
  static void TearDownTestSuite() {
    delete player_;
    player_ = nullptr;
  }
  void SetUp() override { player_->SetListener(&listener_); }
  void TearDown() override {
    // Closing first hands the next test a NotOpen player.
    player_->Close();
    player_->SetListener(nullptr);
  }

  // The file name carries the length, so songs of different lengths in one test do not overwrite
  // each other.
  std::string Song(int quarters, int channels = 3) {
    const std::string path = folder_.File("song" + std::to_string(quarters) + ".mid");
    WriteBytes(path, testing::SimpleSong(quarters, channels));
    return path;
  }

  static MidiFilePlayer* player_;
  TempFolder folder_;
  RecordingListener listener_;
};
MidiFilePlayer* MidiFilePlayerTest::player_ = nullptr;

TEST_F(MidiFilePlayerTest, OpenKnowsLengthAtOnceAndIsStoppedAtStart) {
  const std::string path = Song(40);
  ASSERT_TRUE(player_->Open(path));
  // 40 quarters last 20000 ms, 500 ms each, so Song(3) below lasts 1.5 s.
  EXPECT_EQ(player_->LengthMs(), 20000);
  EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);
  EXPECT_EQ(player_->PositionMs(), 0);
  EXPECT_EQ(player_->FileName(), path);
  player_->Close();
  EXPECT_EQ(player_->Mode(), PlayerMode::NotOpen);
  EXPECT_EQ(player_->LengthMs(), 0);
}

TEST_F(MidiFilePlayerTest, PlayAdvancesOnTimeAndStopHoldsPositionWithNoVoiceLeft) {
  ASSERT_TRUE(player_->Open(Song(40)));
  const TimedPlay play(*player_);
  EXPECT_EQ(player_->Mode(), PlayerMode::Playing);
  std::this_thread::sleep_for(600ms);
  // Silent output keeps the clock.
  EXPECT_GT(play.ExpectOnTheClock(0), 300);
  EXPECT_GT(player_->ActiveVoiceCount(), 0);

  player_->Stop();
  EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);
  // The synthesizer frees the voices it was told to cut with its next block.
  for (const Clock::time_point giveUp = Clock::now() + 5s; player_->ActiveVoiceCount() > 0 && Clock::now() < giveUp;)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(player_->ActiveVoiceCount(), 0);
  const int64_t held = player_->PositionMs();
  std::this_thread::sleep_for(300ms);
  // While stopped, the position must not move.
  EXPECT_EQ(player_->PositionMs(), held);
  EXPECT_EQ(player_->ActiveVoiceCount(), 0);

  // Play without a start position resumes where it stopped.
  TimedPlay(*player_).ExpectOnTheClock(held);
}

TEST_F(MidiFilePlayerTest, PlayFromHalfTheLengthStartsThereWithTracksSetUp) {
  ASSERT_TRUE(player_->Open(Song(40)));
  const int64_t half = player_->LengthMs() / 2;
  player_->SetFrom(half);
  const TimedPlay play(*player_);
  play.ExpectOnTheClock(half);
  std::this_thread::sleep_for(300ms);
  // Both checks count from the same Play, so after 300 ms the allowed range has moved on by that
  // much.
  play.ExpectOnTheClock(half);
  EXPECT_GT(player_->ActiveVoiceCount(), 0);

  // Back to an earlier point while playing: the start position is used once.
  player_->SetFrom(1000);
  // Calling Play while already playing jumps to the new start position.
  TimedPlay(*player_).ExpectOnTheClock(1000);
}

TEST_F(MidiFilePlayerTest, EndIsReportedWithCodeOneWhenPositionPassesLength) {
  ASSERT_TRUE(player_->Open(Song(3)));  // 1.5 s
  const Clock::time_point called = Clock::now();
  player_->Play();
  const Clock::time_point returned = Clock::now();
  ASSERT_TRUE(listener_.WaitForEnd(10s));
  const Clock::time_point ended = listener_.Read(&RecordingListener::endedAt);
  const auto lateSince = [&](Clock::time_point start) {
    // Gives how much later than the 1.5 s length the end arrived, measured from a chosen start.
    return std::chrono::duration<double, std::milli>(ended - start).count() - 1500.0;
  };
  EXPECT_GE(lateSince(called), -20.0);
  EXPECT_LT(lateSince(returned), 500.0);  // not after the release tails have died out
  EXPECT_EQ(listener_.Read(&RecordingListener::endCodes), std::vector<int>{1});
  EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);
  // At the end, the position rests exactly at the length.
  EXPECT_EQ(player_->PositionMs(), player_->LengthMs());

  // Play after the end starts from the beginning again.
  TimedPlay(*player_).ExpectOnTheClock(0);
}

TEST_F(MidiFilePlayerTest, StopAndCloseDoNotReportAnEnd) {
  ASSERT_TRUE(player_->Open(Song(3)));
  player_->Play();
  std::this_thread::sleep_for(200ms);
  player_->Stop();
  // 1800 ms is longer than the whole 1.5 s song, so an end report would have arrived by then had
  // playback gone on.
  EXPECT_FALSE(listener_.WaitForEnd(1800ms));
  player_->Play();
  player_->Close();
  EXPECT_FALSE(listener_.WaitForEnd(1800ms));
}

TEST_F(MidiFilePlayerTest, StatusUpdatesComeAboutFourTimesASecondOnlyWhileOpen) {
  ASSERT_TRUE(player_->Open(Song(40)));
  const int before = listener_.Read(&RecordingListener::statusUpdates);
  std::this_thread::sleep_for(1s);
  const int open = listener_.Read(&RecordingListener::statusUpdates) - before;
  EXPECT_GE(open, 2);
  // Two to six updates in one second allow for scheduling around about four.
  EXPECT_LE(open, 6);
  player_->Close();
  // The first pause lets any update already under way arrive; after that the count must stay
  // still.
  std::this_thread::sleep_for(300ms);
  const int closed = listener_.Read(&RecordingListener::statusUpdates);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(listener_.Read(&RecordingListener::statusUpdates), closed);
}

TEST_F(MidiFilePlayerTest, BadFileIsRefusedAndLeavesThePlayerClosed) {
  ASSERT_TRUE(player_->Open(Song(8)));
  const std::string bad = folder_.File("bad.mid");
  // The file holds only six bytes: a header cut short.
  WriteBytes(bad, {'M', 'T', 'h', 'd', 0, 0});
  std::string reason;
  EXPECT_FALSE(player_->Open(bad, &reason));
  EXPECT_EQ(reason, "truncated MIDI file");
  EXPECT_EQ(player_->Mode(), PlayerMode::NotOpen);
  player_->Play();  // ignored while closed
  EXPECT_EQ(player_->Mode(), PlayerMode::NotOpen);
  EXPECT_EQ(player_->PositionMs(), 0);
  EXPECT_FALSE(player_->Open(folder_.File("absent.mid"), &reason));
  EXPECT_EQ(reason, "file not found");
  // After both failures the player still opens a good file.
  EXPECT_TRUE(player_->Open(Song(8)));
}

TEST(MidiFilePlayer, WithNoSoundDevicePlaysSilentlyOnTimeAndSaysSoOnce) {
  TempFolder folder;
  const std::string path = folder.File("song.mid");
  WriteBytes(path, testing::SimpleSong(20));
  RecordingListener listener;
  PlayerOptions options;
  options.audioDrivers = {"no-such-driver", "another-missing-driver"};
  MidiFilePlayer player(options);
  player.SetListener(&listener);
  ASSERT_TRUE(player.Open(path));
  // Opening twice must still give only the one notice checked below.
  ASSERT_TRUE(player.Open(path));
  // When neither named driver opens, the output falls back to silent.
  EXPECT_EQ(player.AudioOutput(), "silent");
  const TimedPlay play(player);
  std::this_thread::sleep_for(400ms);
  play.ExpectOnTheClock(0);
  EXPECT_EQ(listener.Read(&RecordingListener::notices),
            std::vector<std::string>{"no sound device: playing silently"});
  player.SetListener(nullptr);
}

// Idle costs nothing: once stopped a while the output closes and the status
// updates stop; the next Play opens it again and goes on from the same point.
TEST(MidiFilePlayer, AStoppedPlayerClosesItsOutputFallsQuietAndResumesWhereItStopped) {
  TempFolder folder;
  const std::string path = folder.File("song.mid");
  WriteBytes(path, testing::SimpleSong(40));
  RecordingListener listener;
  PlayerOptions options = SilentOptions();
  options.statusPeriodMs = 20;
  // Status every 20 ms and idle after 200 ms keep the test short.
  options.idleAfterMs = 200;
  MidiFilePlayer player(options);
  player.SetListener(&listener);
  ASSERT_TRUE(player.Open(path));
  // Open alone does not open the output; Play does.
  EXPECT_FALSE(player.AudioOutputOpen());
  player.Play();
  EXPECT_TRUE(player.AudioOutputOpen());
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(player.AudioOutputOpen()) << "closed while playing";
  player.Stop();
  const int64_t stoppedAt = player.PositionMs();
  EXPECT_GE(stoppedAt, 300);

  // 600 ms is well past idleAfterMs, so the output must have closed.
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(player.AudioOutputOpen());
  const int quiet = listener.Read(&RecordingListener::statusUpdates);
  std::this_thread::sleep_for(300ms);
  // While idle, no status updates arrive.
  EXPECT_EQ(listener.Read(&RecordingListener::statusUpdates), quiet);
  EXPECT_EQ(player.PositionMs(), stoppedAt);
  EXPECT_EQ(player.Mode(), PlayerMode::Stopped);

  const TimedPlay resumed(player);
  EXPECT_TRUE(player.AudioOutputOpen());
  std::this_thread::sleep_for(300ms);
  resumed.ExpectOnTheClock(stoppedAt);
  // Updates start again once playing resumes.
  EXPECT_GT(listener.Read(&RecordingListener::statusUpdates), quiet);
  player.SetListener(nullptr);
}

TEST(FindSoundFont, UserChoiceThenDebianDefaultsThenAnyAndElseNamesThePackage) {
  TempFolder folder;
  const std::string sounds = folder.Path();
  const SoundFontChoice none = FindSoundFont("", sounds);
  EXPECT_TRUE(none.path.empty());
  // With no choice and nothing found, the message names the package to install.
  EXPECT_NE(none.message.find("timgm6mb-soundfont"), std::string::npos);

  std::filesystem::create_directories(sounds + "/other/deep");
  WriteBytes(sounds + "/other/deep/b.sf3", {0});
  WriteBytes(sounds + "/other/a.SF2", {0});
  // With files only outside sf2/, a.SF2 is found, its upper-case extension included, rather than
  // deep/b.sf3.
  EXPECT_EQ(FindSoundFont("", sounds).path, sounds + "/other/a.SF2");

  std::filesystem::create_directories(sounds + "/sf2");
  WriteBytes(sounds + "/sf2/FluidR3_GM.sf2", {0});
  // A file in sf2/ wins over the others, and default-GM.sf2 wins over FluidR3_GM.sf2.
  EXPECT_EQ(FindSoundFont("", sounds).path, sounds + "/sf2/FluidR3_GM.sf2");
  WriteBytes(sounds + "/sf2/default-GM.sf2", {0});
  EXPECT_EQ(FindSoundFont("", sounds).path, sounds + "/sf2/default-GM.sf2");

  // A chosen font that exists is used even outside sf2/.
  EXPECT_EQ(FindSoundFont(sounds + "/other/deep/b.sf3", sounds).path, sounds + "/other/deep/b.sf3");
  // A remembered choice that has gone falls back to the search.
  EXPECT_EQ(FindSoundFont(sounds + "/gone.sf2", sounds).path, sounds + "/sf2/default-GM.sf2");
}

TEST(PlaybackSettings, SoundFontChoiceIsRememberedInTheSettingsFile) {
  TempFolder folder;
  const std::string path = folder.File("config/tessello/settings.ini");
  EXPECT_EQ(LoadPlaybackSettings(path).soundFont, "");
  ASSERT_TRUE(SavePlaybackSettings({"/music/My Font.sf2", ""}, path));
  // A path containing a space is kept whole, and saving an empty path clears it.
  EXPECT_EQ(LoadPlaybackSettings(path).soundFont, "/music/My Font.sf2");
  ASSERT_TRUE(SavePlaybackSettings({"", ""}, path));
  EXPECT_EQ(LoadPlaybackSettings(path).soundFont, "");
  // The MIDI output beside it, each kept when the other changes.
  ASSERT_TRUE(SavePlaybackSettings({"/a.sf2", "system:midi_playback_1"}, path));
  EXPECT_EQ(LoadPlaybackSettings(path).midiOutput, "system:midi_playback_1");
  EXPECT_EQ(LoadPlaybackSettings(path).soundFont, "/a.sf2");

  // The path follows XDG_CONFIG_HOME; unsetting it afterwards leaves the environment as other
  // tests expect.
  setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
  EXPECT_EQ(PlaybackSettingsPath(), folder.Path() + "/tessello/settings.ini");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(PlaybackSettings, TheSoundFontChoiceLeavesTheOtherSettingsInTheFile) {
  TempFolder folder;
  const std::string path = folder.File("settings.ini");
  std::ofstream(path) << "[window]\nrecent=/songs/a.cmp\n[playback]\nsoundfont=/old.sf2\n";
  ASSERT_TRUE(SavePlaybackSettings({"/new.sf2", ""}, path));
  std::ifstream in(path);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only the soundfont line changes; the window section and the order of lines stay exactly as
  // they were.
  EXPECT_EQ(text, "[window]\nrecent=/songs/a.cmp\n[playback]\nsoundfont=/new.sf2\n");
  EXPECT_EQ(LoadPlaybackSettings(path).soundFont, "/new.sf2");
}

}  // namespace
}  // namespace tessello
