/*
 * Tests PlayerController against a real MidiFilePlayer and a fake window. One player serves the
 * whole suite and is closed after each test. The fake window records the status text with its
 * meaning, the slider, the seed text, and a log of event runs and Compose calls. Calls that the
 * player posts from its own thread wait in a queue until RunPosted drains them on the test thread,
 * as the window's event loop would. Pure tests check the slider and time conversions. Fixture
 * tests drive opening, playing, status updates, Auto Run steps and slider moves.
 */
#include "commands/player_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "playback/playback_fixtures.h"

namespace tessello {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::WriteBytes;

// The window as the controller sees it, with a queue standing in for the
// window thread's event loop.
class TestWindow : public PlayerWindow {
 public:
  StatusLine ShownStatus() const override { return shown; }
  // Every status the controller sets is kept in statusHistory, so the end-to-end test can look
  // back at running times.
  void SetStatusText(const std::string& text, StatusLine meaning) override {
    status = text;
    shown = meaning;
    statusHistory.push_back(text);
  }
  // What another part of the window put on the status line.
  void Shows(const std::string& text, StatusLine meaning = StatusLine::Other) {
    status = text;
    shown = meaning;
  }
  void ShowSliderPosition(int position) override { slider = position; }
  bool SettingsChanged() const override { return settingsChanged; }
  bool Composing() const override { return composing; }
  bool AutoRunChecked() const override { return autoRun; }
  std::string CoarseSeedText() const override { return seed; }
  void SetCoarseSeedText(const std::string& text) override {
    seed = text;
    log.push_back("seed " + text);
  }
  void ProcessEvents() override { log.push_back("process events"); }
  // The onCompose hook lets a test re-enter the controller or close the player from inside a
  // Compose.
  void ComposeCommand() override {
    log.push_back("compose");
    if (onCompose) onCompose();
  }
  // Called from the player's thread, hence the lock.
  void PostToWindowThread(std::function<void()> call) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(call));
  }
  // Runs what the player posted, like the window's event loop would.
  void RunPosted() {
    // The queue is swapped out under the lock and run outside it, so a posted call can post again
    // without deadlock. Anything it posts runs on the next drain.
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls.swap(posted_);
    }
    for (auto& call : calls) call();
  }
  // Runs posted calls until the condition holds or the time is up.
  template <typename Condition>
  bool RunUntil(Condition done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      RunPosted();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::string status;
  StatusLine shown = StatusLine::Other;
  std::vector<std::string> statusHistory;
  // -1 means the controller has not set the slider yet.
  int slider = -1;
  bool settingsChanged = false;
  bool composing = false;
  bool autoRun = false;
  std::string seed = "1";
  std::vector<std::string> log;
  std::function<void()> onCompose;

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};

// The slider runs from 0 to 1000 across the length. For example, 325 of 200000 ms is 65000 ms. A
// half is rounded to the even neighbour: slider 1 of 2500 ms is 2.5, which gives 2, and slider 3
// is 7.5, which gives 8. A length of 0 gives 0.
TEST(PlayerControllerRules, SliderAndMillisecondConversions) {
  const struct {
    int slider;
    int64_t length, ms;
  } toMs[] = {{0, 200000, 0}, {500, 200000, 100000}, {1000, 200000, 200000}, {325, 200000, 65000},
              {1, 2500, 2} /* 2.5 to the even neighbour */, {3, 2500, 8} /* 7.5 */, {500, 0, 0}};
  for (const auto& c : toMs)
    EXPECT_EQ(PlayerController::SliderToMs(c.slider, c.length), c.ms) << c.slider << " of " << c.length;

  // The slider position is rounded down: 65199 of 200000 is 325.995, which gives 325. For 3000000
  // ms, 3000000 × 1000 is beyond the 32-bit int range, yet the result must still be 833.
  const struct {
    int64_t position, length;
    int slider;
  } toSlider[] = {{65000, 200000, 325}, {65199, 200000, 325}, {0, 200000, 0}, {200000, 200000, 1000},
                  {5000, 0, 0}, {3000000, 3600000, 833} /* past 35 minutes */};
  for (const auto& c : toSlider)
    EXPECT_EQ(PlayerController::MsToSlider(c.position, c.length), c.slider) << c.position << " of " << c.length;
}

// Seconds are cut, not rounded, so 999 ms shows 00:00. Minutes keep only two digits, so 6000000 ms
// (100 minutes) shows 00:00 and 6065000 shows 01:05.
TEST(PlayerControllerRules, TimeTextShowsTwoDigitMinutesAndSeconds) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {{0, "00:00"}, {999, "00:00"}, {65000, "01:05"}, {200000, "03:20"},
               {599999, "09:59"}, {3599000, "59:59"}, {6000000, "00:00"}, {6065000, "01:05"}};
  for (const auto& c : cases) EXPECT_EQ(PlayerController::TimeText(c.ms), c.text) << c.ms;
}

class PlayerControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    PlayerOptions options;
    // An empty driver list, so the suite runs without opening an audio device.
    options.audioDrivers = {};
    player_ = new MidiFilePlayer(options);
  }
  static void TearDownTestSuite() {
    delete player_;
    player_ = nullptr;
  }
  void TearDown() override { player_->Close(); }

  // Judging by the lengths the tests expect, each quarter lasts half a second: 400 quarters run
  // 3:20.
  std::string Song(int quarters) {
    const std::string path = folder_.File("song" + std::to_string(quarters) + ".mid");
    WriteBytes(path, testing::SimpleSong(quarters, 1));
    return path;
  }

  static MidiFilePlayer* player_;
  TempFolder folder_;
  TestWindow window_;
};
MidiFilePlayer* PlayerControllerTest::player_ = nullptr;

TEST_F(PlayerControllerTest, PlayingShowsRunningTimesAndMovesTheSlider) {
  PlayerController controller(*player_, window_);
  // Opening a file puts the slider at 0.
  controller.OpenPlayer(Song(400));  // 3 minutes 20 seconds
  EXPECT_EQ(window_.slider, 0);
  // Starting is expected to begin at the position set here: 65000 ms, which is slider 325 of the
  // 200000 ms song.
  player_->SetFrom(65000);
  controller.StartPlayer();
  controller.StatusUpdate();
  EXPECT_EQ(window_.status, "playing...01:05 of 03:20");
  EXPECT_EQ(window_.slider, 325);
  EXPECT_EQ(controller.Slider(), 325);
}

// What a stop shows depends on the status line's meaning, never on its words. A Playing line
// always becomes "stopped", and a Stopped line stays. An Other line becomes "ready" unless
// settings changed, in which case it is left as it is. Once the player is closed, a Stopped line
// clears to empty, and while a Compose runs the status is never touched.
TEST_F(PlayerControllerTest, StoppedStatusFollowsTheStatusLineAndSettingsChanged) {
  const struct {
    const char* before;
    StatusLine meaning;
    bool settingsChanged;
    const char* after;
  } cases[] = {
      {"playing...00:03 of 00:10", StatusLine::Playing, false, "stopped"},
      {"playing...00:03 of 00:10", StatusLine::Playing, true, "stopped"},
      {"stopped", StatusLine::Stopped, true, "stopped"},
      {"ready", StatusLine::Ready, false, "ready"},
      {"", StatusLine::Other, false, "ready"},
      {"composing...", StatusLine::Other, false, "ready"},
      {"", StatusLine::Other, true, ""},
      {"composing...", StatusLine::Other, true, "composing..."},
      // The words alone mean nothing: a file named "stopped" is not a stop.
      {"stopped.mid exported", StatusLine::Other, true, "stopped.mid exported"},
  };
  PlayerController controller(*player_, window_);
  controller.OpenPlayer(Song(20));
  for (const auto& c : cases) {
    window_.Shows(c.before, c.meaning);
    window_.settingsChanged = c.settingsChanged;
    controller.StatusUpdate();
    EXPECT_EQ(window_.status, c.after) << '"' << c.before << "\" changed=" << c.settingsChanged;
  }
  // With Auto Run off, no status update may step the seed or compose.
  EXPECT_TRUE(window_.log.empty()) << "Auto Run is off: nothing composes";

  controller.ClosePlayer();
  window_.Shows("stopped", StatusLine::Stopped);
  controller.StatusUpdate();
  EXPECT_EQ(window_.status, "");

  // An update that comes late, while a Compose runs, leaves its status alone,
  // the player stopped or closed.
  window_.composing = true;
  window_.settingsChanged = false;
  for (const bool open : {false, true}) {
    if (open) controller.OpenPlayer(Song(20));
    window_.Shows("composing...");
    controller.StatusUpdate();
    EXPECT_EQ(window_.status, "composing...") << "player open: " << open;
  }
}

// With Auto Run on, only the change from Playing to stopped triggers a step. The step sets the
// next coarse seed (32767 wraps to 0), lets events run, composes, then lets events run again.
TEST_F(PlayerControllerTest, AutoRunStepsTheCoarseSeedAndComposesBetweenEventRuns) {
  PlayerController controller(*player_, window_);
  controller.OpenPlayer(Song(20));
  window_.autoRun = true;
  window_.seed = "32767";
  window_.Shows("ready", StatusLine::Ready);
  controller.StatusUpdate();
  EXPECT_TRUE(window_.log.empty()) << "only a stop after playing starts the next piece";

  window_.Shows("playing...00:09 of 00:10", StatusLine::Playing);
  controller.StatusUpdate();
  EXPECT_EQ(window_.status, "stopped");
  EXPECT_EQ(window_.seed, "0");
  EXPECT_EQ(window_.log, (std::vector<std::string>{"seed 0", "process events", "compose", "process events"}));
}

// A status update that arrives inside the step's Compose must not start a second step: seed 41
// becomes 42 once and only one Compose is logged. After the step ends, the next stop steps to 43.
TEST_F(PlayerControllerTest, AStatusUpdateDuringTheAutoRunStepDoesNotStepAgain) {
  PlayerController controller(*player_, window_);
  controller.OpenPlayer(Song(20));
  window_.autoRun = true;
  window_.seed = "41";
  window_.Shows("stopped", StatusLine::Stopped);
  int updatesInside = 0;
  window_.onCompose = [&] {
    // A periodic update arriving while the step lets events run.
    ++updatesInside;
    controller.StatusUpdate();
  };
  controller.StatusUpdate();
  EXPECT_EQ(updatesInside, 1);
  EXPECT_EQ(window_.seed, "42");
  EXPECT_EQ(std::count(window_.log.begin(), window_.log.end(), "compose"), 1);

  // Once the step is over, the next stop steps again.
  window_.onCompose = nullptr;
  window_.Shows("stopped", StatusLine::Stopped);
  controller.StatusUpdate();
  EXPECT_EQ(window_.seed, "43");
}

// Plays a 3 s song for real and lets the player's notifications arrive only through the posted
// queue. The first log entry shows that the stop-driven step has begun. The Compose hook closes
// the player so no further end arrives. The 30 s timeout leaves room beyond the song's length.
TEST_F(PlayerControllerTest, PlayedToTheEndThroughQueuedNotifications) {
  PlayerController controller(*player_, window_);
  window_.autoRun = true;
  window_.seed = "32767";
  window_.Shows("composing...");
  window_.onCompose = [&] { controller.ClosePlayer(); };
  controller.OpenPlayer(Song(6));  // 3 s
  controller.StartPlayer();
  ASSERT_TRUE(window_.RunUntil([&] { return !window_.log.empty(); }, 30s)) << window_.status;

  // Seen on the window's side: running times, then "stopped", then the next Compose.
  EXPECT_NE(std::find_if(window_.statusHistory.begin(), window_.statusHistory.end(),
                         [](const std::string& s) { return s.starts_with("playing...00:0") && s.ends_with(" of 00:03"); }),
            window_.statusHistory.end());
  EXPECT_EQ(window_.statusHistory.back(), "stopped");
  // After playing to the end the slider is back at 0.
  EXPECT_EQ(window_.slider, 0);
  EXPECT_EQ(window_.seed, "0");
  EXPECT_EQ(std::count(window_.log.begin(), window_.log.end(), "compose"), 1);
}

TEST_F(PlayerControllerTest, MovingTheSliderRestartsPlayingThere) {
  PlayerController controller(*player_, window_);
  controller.OpenPlayer(Song(40));  // 20 s
  controller.StartPlayer();
  // Moving the slider while playing keeps playing from the new place: 500 of the 20 s song is 10
  // s. The upper bound allows for the time that passes before the position is read.
  controller.SliderMoved(500);
  EXPECT_EQ(player_->Mode(), PlayerMode::Playing);
  EXPECT_GE(player_->PositionMs(), 10000);
  EXPECT_LT(player_->PositionMs(), 10300);

  // Stop, then Play pressed with the slider at a quarter: playing starts there.
  player_->Stop();
  window_.slider = -1;
  // Moving the slider while stopped, then pressing Play, must carry the quarter position (5000 ms)
  // into the player, so the next Play starts there.
  controller.SliderMoved(250);
  player_->Stop();
  controller.PlayPressed();
  player_->Play();
  EXPECT_GE(player_->PositionMs(), 5000);
  EXPECT_LT(player_->PositionMs(), 5300);

  // A completed rewind returns the slider to 0 and leaves the player stopped.
  controller.RewindCompleted();
  EXPECT_EQ(window_.slider, 0);
  EXPECT_EQ(player_->Mode(), PlayerMode::Stopped);
}

// A refused file shows its file name, not the whole path, with the reason. The player stays
// NotOpen and the slider is at 0.
TEST_F(PlayerControllerTest, RefusedFileShowsTheReasonAndStaysClosed) {
  const std::string bad = folder_.File("bad.mid");
  WriteBytes(bad, {});
  PlayerController controller(*player_, window_);
  controller.OpenPlayer(bad);
  EXPECT_EQ(window_.status, "cannot play bad.mid: empty file");
  EXPECT_EQ(player_->Mode(), PlayerMode::NotOpen);
  EXPECT_EQ(window_.slider, 0);
}

TEST_F(PlayerControllerTest, NoticeStaysOnTheStatusLineForAFewUpdates) {
  PlayerController controller(*player_, window_);
  controller.OpenPlayer(Song(20));
  controller.ShowNotice("no sound device: playing silently");
  // A notice outlasts exactly kNoticeHoldUpdates updates; the next update replaces it with the
  // normal status.
  for (int i = 0; i < PlayerController::kNoticeHoldUpdates; ++i) controller.StatusUpdate();
  EXPECT_EQ(window_.status, "no sound device: playing silently");
  controller.StatusUpdate();
  EXPECT_EQ(window_.status, "ready");
}

}  // namespace
}  // namespace tessello
