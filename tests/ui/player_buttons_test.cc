/*
 * Checks the player's button panel against a real MidiFilePlayer opened on a temporary song with
 * no audio drivers, and checks PostToThreadOf. The first test clicks Play, Stop and Rewind in turn
 * and records the panel's signals. It proves the player's mode after each click, and that
 * playPressed is emitted while the player is still stopped. The second test posts a call from a
 * worker thread and shows that it runs only once the context object's thread processes events.
 */
#include "ui/player_buttons.h"

#include <QCoreApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <thread>

#include "playback/midi_file_player.h"
#include "playback/playback_fixtures.h"

namespace tessello {
namespace {

TEST(PlayerButtons, RunThePlayerCommandsAndReportThemInOrder) {
  testing::TempFolder folder;
  const std::string path = folder.File("song.mid");
  testing::WriteBytes(path, testing::SimpleSong(40));
  PlayerOptions options;
  options.audioDrivers = {};
  MidiFilePlayer player(options);
  ASSERT_TRUE(player.Open(path));

  PlayerButtons buttons(player);
  EXPECT_EQ(buttons.toolTip(), "MIDI player controls (Rewind/Play/Stop).");
  std::vector<std::string> seen;
  QObject::connect(&buttons, &PlayerButtons::playPressed, [&] {
    // Still stopped: the window sets the start position here.
    seen.push_back(player.Mode() == PlayerMode::Stopped ? "play pressed while stopped" : "play pressed late");
    // The start set here must take effect before playing begins, since the test then expects the
    // position to be at least 5000 ms.
    player.SetFrom(5000);
  });
  QObject::connect(&buttons, &PlayerButtons::stopCompleted, [&] { seen.push_back("stop completed"); });
  QObject::connect(&buttons, &PlayerButtons::rewindCompleted, [&] { seen.push_back("rewind completed"); });

  QTest::mouseClick(buttons.playButton(), Qt::LeftButton);
  EXPECT_EQ(player.Mode(), PlayerMode::Playing);
  EXPECT_GE(player.PositionMs(), 5000);
  QTest::mouseClick(buttons.stopButton(), Qt::LeftButton);
  EXPECT_EQ(player.Mode(), PlayerMode::Stopped);
  QTest::mouseClick(buttons.rewindButton(), Qt::LeftButton);
  EXPECT_EQ(player.PositionMs(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"play pressed while stopped", "stop completed", "rewind completed"}));
}

TEST(PlayerButtons, PostedCallsRunOnTheContextThread) {
  QObject context;
  std::thread::id ranOn;
  std::thread poster([&] { PostToThreadOf(&context, [&] { ranOn = std::this_thread::get_id(); }); });
  poster.join();
  // A default-constructed id means the lambda has not run at all yet.
  EXPECT_EQ(ranOn, std::thread::id());  // not run on the posting thread
  QCoreApplication::processEvents();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace tessello
