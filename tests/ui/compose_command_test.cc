// Compose from the window: the button's two meanings, the save commands, the
// player, Auto Run and audio export, with the real engine and a silent player.
#include <QFile>
#include <QSlider>

#include "model/numbers.h"
#include "commands/player_controller.h"
#include "playback/sound_font.h"
#include "ui/player_buttons.h"
#include <QToolButton>
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

using ComposeCommand = WindowTest;

// Returns an empty array when the file cannot be opened, so a missing file reads as empty rather
// than stopping the test.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ComposeCommand, F6ComposesSavesTheDefaultAndPlays) {
  StartWindow();
  auto* saveComp = Find<QPushButton>(QStringLiteral("SaveCompButton"));
  // Nothing has been composed yet, so there is nothing to save.
  EXPECT_FALSE(saveComp->isEnabled());
  QTest::keyClick(&window(), Qt::Key_F6);
  // The button reads "Compose" again once the Compose has returned; while running it reads
  // "Cancel".
  EXPECT_EQ(Find<QPushButton>(QStringLiteral("ComposeButton"))->text(), QStringLiteral("Compose"));
  EXPECT_TRUE(ReadAll(InFolder(QStringLiteral("temp.mid"))).startsWith("MThd"));
  // Compose copies the new piece to default.mid byte for byte.
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("default.mid"))), ReadAll(InFolder(QStringLiteral("temp.mid"))));
  EXPECT_TRUE(QFile::exists(InFolder(QStringLiteral("default.cmp"))));
  EXPECT_TRUE(saveComp->isEnabled());
  EXPECT_TRUE(Action(QStringLiteral("FileSaveComposition"))->isEnabled());
  EXPECT_EQ(window().player().Mode(), PlayerMode::Playing);
  EXPECT_EQ(window().windowTitle(), QStringLiteral("tessello (v1.20) -- default.cmp"));
  // The automatic tempo chosen by the coarse seed is shown in the field.
  EXPECT_EQ(Text(QStringLiteral("TempoText"))->text().trimmed().toStdString(),
            std::string(TrimSpaces(window().model().settings.tempo)));
  // Stopping here keeps the player from running through the steps that follow.
  window().player().Stop();

  // Any edit now disables saving until the next Compose has finished.
  Text(QStringLiteral("RandomSeedText2"))->setText(QStringLiteral("2"));
  // An edit alone, with no Compose, is enough to disable saving.
  EXPECT_FALSE(saveComp->isEnabled());
  window().ComposeCommand();
  EXPECT_TRUE(saveComp->isEnabled());
  window().player().Stop();

  // A path without an extension; saving writes both keep.cmp and keep.mid.
  dialogs_.paths = {InFolder(QStringLiteral("keep"))};
  saveComp->click();
  // The saved composition matches the default written by the last Compose.
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("keep.cmp"))), ReadAll(InFolder(QStringLiteral("default.cmp"))));
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("keep.mid"))), ReadAll(InFolder(QStringLiteral("temp.mid"))));
  EXPECT_EQ(window().windowTitle(), QStringLiteral("tessello (v1.20) -- keep.cmp"));
}

TEST_F(ComposeCommand, MovingTheSliderPlaysFromThatPoint) {
  StartWindow();
  window().ComposeCommand();
  window().player().Stop();
  const int64_t length = window().player().LengthMs();
  // More than four seconds, so a jump to the middle is clearly apart from the start.
  ASSERT_GT(length, 4000);
  // Value 500 is checked against half the length below, allowing a second either way.
  Find<QSlider>(QStringLiteral("PlaySlider1"))->setValue(500);
  EXPECT_EQ(window().player().Mode(), PlayerMode::Playing);
  EXPECT_NEAR(static_cast<double>(window().player().PositionMs()), length / 2.0, 1000.0);
  window().player().Stop();
}

TEST_F(ComposeCommand, TheNextStartHasTheLastPieceReadyToPlay) {
  StartWindow();
  window().ComposeCommand();
  const QByteArray piece = ReadAll(InFolder(QStringLiteral("temp.mid")));
  // Closing writes the default composition that the next window starts from.
  window().close();

  ScriptedDialogs nextDialogs;
  // A second window on the same folder stands in for the next start of the program.
  MainWindow next(AppPaths::InFolder(folder().toStdString()), nextDialogs, SilentPlayer());
  next.Start();
  // The default composition exists now, so nothing is reported as missing.
  EXPECT_TRUE(nextDialogs.messages.empty());
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("temp.mid"))), piece);
  // The player opens once the window is on screen.
  QTRY_COMPARE(next.player().Mode(), PlayerMode::Stopped);
  EXPECT_EQ(next.player().FileName(), (folder() + QStringLiteral("/temp.mid")).toStdString());
}

TEST_F(ComposeCommand, CancelWhileComposingLeavesNoPlaybackAndTheDefaultUntouched) {
  StartWindow();
  // Without temp.mid no earlier piece is left that the player could be playing.
  QFile::remove(InFolder(QStringLiteral("temp.mid")));
  {
    QFile sentinel(InFolder(QStringLiteral("default.cmp")));
    ASSERT_TRUE(sentinel.open(QIODevice::WriteOnly));
    // The block closes the file before Compose runs, so the check below reads exactly these bytes.
    sentinel.write("as it was");
  }
  auto* compose = Find<QPushButton>(QStringLiteral("ComposeButton"));
  // Press Cancel from inside the running Compose, once it has started composing.
  const auto pressed = AtFirstPassWhere(
      [&] { return compose->text() == QStringLiteral("Cancel") && window().Status() == QStringLiteral("composing..."); },
      [&] { compose->click(); });
  // This click starts the Compose; the callback's click, made while it runs, is the Cancel.
  compose->click();
  // Fails if the condition was never met, i.e. Cancel was never pressed.
  ASSERT_TRUE(*pressed);
  EXPECT_EQ(compose->text(), QStringLiteral("Compose"));
  EXPECT_EQ(window().Status(), QString());
  EXPECT_NE(window().player().Mode(), PlayerMode::Playing);
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("default.cmp"))), QByteArray("as it was"));
  EXPECT_FALSE(Find<QPushButton>(QStringLiteral("SaveCompButton"))->isEnabled());
  // No Compose completed, so the settings still count as changed.
  EXPECT_TRUE(window().SettingsChanged());
}

TEST_F(ComposeCommand, ClosingTheWindowWhileComposingStopsFirstThenExits) {
  StartWindow();
  const auto closed = AtFirstPassWhere([&] { return window().Status() == QStringLiteral("composing..."); },
                                       [&] {
                                         window().close();
                                         // Inside the running Compose the close is deferred, so
                                         // the window is still shown.
                                         EXPECT_TRUE(window().isVisible());  // not before the Compose has returned
                                       });
  window().ComposeCommand();
  ASSERT_TRUE(*closed);
  EXPECT_FALSE(window().isVisible());
  EXPECT_NE(window().player().Mode(), PlayerMode::Playing);
  // The exit, carried out once Compose returned, wrote the default composition.
  EXPECT_TRUE(QFile::exists(InFolder(QStringLiteral("default.cmp"))));  // written by the exit
}

TEST_F(ComposeCommand, AutoRunComposesAndStepsTheCoarseSeedWhenPlayingStops) {
  StartWindow();
  QAction* autoRun = Action(QStringLiteral("OptionsMuzakMode"));
  // Checking Auto Run composes at once and starts playing.
  autoRun->trigger();
  ASSERT_TRUE(autoRun->isChecked());
  EXPECT_EQ(window().player().Mode(), PlayerMode::Playing);
  const QByteArray first = ReadAll(InFolder(QStringLiteral("temp.mid")));

  // Playing has stopped: the next status update steps the seed and composes again.
  window().player().Stop();
  // Puts the window in the state it has after playing stops, so that StatusUpdate acts on it.
  window().SetStatus("stopped", StatusLine::Stopped);
  // This status update is where Auto Run steps the coarse seed and composes again.
  window().playerController().StatusUpdate();
  EXPECT_EQ(Text(QStringLiteral("RandomSeedText0"))->text(), QStringLiteral("2"));
  EXPECT_EQ(window().player().Mode(), PlayerMode::Playing);
  // A new seed gives a different piece.
  EXPECT_NE(ReadAll(InFolder(QStringLiteral("temp.mid"))), first);

  // Loading a composition ends Auto Run and stops the player.
  dialogs_.paths = {InFolder(QStringLiteral("default.cmp"))};
  window().LoadCompositionCommand();
  EXPECT_FALSE(autoRun->isChecked());
  EXPECT_NE(window().player().Mode(), PlayerMode::Playing);

  // Unchecking stops playing.
  autoRun->trigger();
  ASSERT_TRUE(autoRun->isChecked());
  autoRun->trigger();
  EXPECT_FALSE(autoRun->isChecked());
  EXPECT_EQ(window().player().Mode(), PlayerMode::Stopped);
}

TEST_F(ComposeCommand, ExportAudioWritesAWaveFileOfTheLastPiece) {
  StartWindow();
  // With no piece composed yet the command asks no dialog and reports in the status line instead.
  window().ExportAudioCommand();  // nothing composed yet
  EXPECT_TRUE(dialogs_.asked.empty());
  EXPECT_FALSE(window().Status().isEmpty());

  window().ComposeCommand();
  window().player().Stop();
  // Without an extension the export adds ".wav".
  dialogs_.paths = {InFolder(QStringLiteral("piece"))};
  Action(QStringLiteral("FileExportAudio"))->trigger();
  const QByteArray wav = ReadAll(InFolder(QStringLiteral("piece.wav")));
  // A 44-byte header plus 44100 frames of 4 bytes each (2 bytes per sample, 2 channels) is one
  // second.
  ASSERT_GT(wav.size(), 44 + 44100 * 4);  // more than a second of 16-bit stereo
  EXPECT_TRUE(wav.startsWith("RIFF"));
  // Bytes 8 to 11 of a RIFF file name the type, here "WAVE".
  EXPECT_EQ(wav.mid(8, 4), QByteArray("WAVE"));
  EXPECT_TRUE(window().Status().startsWith(QStringLiteral("exported piece.wav")));
}

TEST_F(ComposeCommand, AChosenSoundFontIsRememberedAndThePlayerButtonsFollowTheNewPlayer) {
  const QString font = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
  // The test needs this SoundFont on disk and is skipped without it.
  if (!QFile::exists(font)) GTEST_SKIP() << "needs the TimGM6mb SoundFont";
  StartWindow();
  window().ComposeCommand();
  window().player().Stop();

  dialogs_.paths = {font};
  Find<QPushButton>(QStringLiteral("ChooseSoundFontButton"))->click();
  EXPECT_EQ(Text(QStringLiteral("SoundFontText"))->text(), font);
  // The choice is stored in the playback settings.
  EXPECT_EQ(LoadPlaybackSettings().soundFont, font.toStdString());
  // The new player has the last piece open, and the strip's buttons drive it.
  ASSERT_EQ(window().player().Mode(), PlayerMode::Stopped);
  auto* buttons = Find<PlayerButtons>(QStringLiteral("PlayerButtons"));
  buttons->playButton()->click();
  EXPECT_EQ(window().player().Mode(), PlayerMode::Playing);
  buttons->stopButton()->click();
  EXPECT_EQ(window().player().Mode(), PlayerMode::Stopped);

  Find<QPushButton>(QStringLiteral("AutomaticSoundFontButton"))->click();
  // The automatic button stores an empty SoundFont setting, and the field shows what FindSoundFont
  // finds for an empty path.
  EXPECT_EQ(LoadPlaybackSettings().soundFont, "");
  EXPECT_EQ(Text(QStringLiteral("SoundFontText"))->text().toStdString(), FindSoundFont("").path);
}

}  // namespace
}  // namespace tessello::testing
