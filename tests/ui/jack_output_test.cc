// The Options tab's Output group against a running JACK server (dummy
// driver, started by the test) with recording clients of the test's own.
#include <QLabel>

#include <algorithm>

#include "playback/jack_fixture.h"
#include "playback/midi_song.h"
#include "playback/sound_font.h"
#include "ui/ui_test_support.h"

namespace tessello {
namespace {

using tessello::testing::DummyJackServer;
using tessello::testing::JackAudioRecorder;
using tessello::testing::JackRecorder;
using tessello::testing::RecordedEvent;

// Fixture for tests that need a live JACK server. The server_ member is built with the fixture, so
// it is already up or failed when SetUp runs.
class JackOutputWindowTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    // The test skips before WindowTest::SetUp, so no window is built. That is why TearDown also
    // checks Ready and leaves WindowTest::TearDown out.
    if (!server_.Ready()) GTEST_SKIP() << "jackd (jackd2) with the dummy driver did not start";
    WindowTest::SetUp();
    // Stores default-constructed playback settings, so an output chosen and saved by an earlier
    // test does not carry into this one.
    SavePlaybackSettings({});
  }
  void TearDown() override {
    if (!server_.Ready()) return;
    WindowTest::TearDown();
  }

  // Opens the list as a user does, so that it reads the ports of now.
  QComboBox* OpenedOutputList() {
    auto* list = Find<QComboBox>(QStringLiteral("OutputList"));
    list->showPopup();
    list->hidePopup();
    return list;
  }
  void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    // setCurrentIndex alone emits currentIndexChanged but not activated, which QComboBox sends
    // only for a user's choice. Emitting activated by hand runs the window's choice handler as a
    // click would.
    emit list->activated(index);
  }
  QString Status() { return Find<QLabel>(QStringLiteral("StatusLabel"))->text(); }
  // This is the path of the MIDI file that composing writes in the test folder. The first test
  // reads it back as the reference for what the recorder should hear.
  std::string TempMidi() { return AppPaths::InFolder(folder().toStdString()).tempMidiPath; }

  DummyJackServer server_;
};

// Polls done every 20 ms, letting Qt process events in between, until it holds or ms runs out. For
// example, 20000 allows about 1000 polls. The final call to done() means a condition met during
// the last wait still counts.
template <typename Done>
bool WaitFor(Done done, int ms) {
  for (int waited = 0; waited < ms && !done(); waited += 20) QTest::qWait(20);
  return done();
}

TEST_F(JackOutputWindowTest, AChosenJackPortReceivesTheComposedPiecesNotesInOrder) {
  JackRecorder recorder;
  QComboBox* list = OpenedOutputList();
  const int port = list->findText(QStringLiteral("JACK recorder:in"));
  // findText gives -1 when the text is absent. Requiring more than 1 also rules out index 0
  // (internal synthesizer) and index 1 (JACK audio), so the match must be a real port.
  ASSERT_GT(port, 1) << "the list holds no recorder port";
  Choose(list, port);
  // The saved setting holds the bare port name, without the "JACK " prefix the list shows.
  EXPECT_EQ(LoadPlaybackSettings().midiOutput, "recorder:in");
  EXPECT_EQ(Status(), QStringLiteral("playing to recorder:in"));

  window().Start();
  window().ComposeCommand();
  auto noteOns = [&] {
    std::vector<uint8_t> pitches;
    for (const RecordedEvent& e : recorder.Events())
      if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0) pitches.push_back(e.bytes[1]);
    return pitches;
  };
  ASSERT_TRUE(WaitFor([&] { return noteOns().size() >= 20; }, 20000)) << "notes arrived: " << noteOns().size();
  // Stopping first means no more notes reach the recorder between the wait and the comparison
  // below.
  window().player().Stop();

  SongReadResult read = ReadMidiSongFile(TempMidi());
  ASSERT_TRUE(read.ok) << read.reason;
  std::vector<uint8_t> expected;
  for (const SongEvent& e : read.song.events)
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) expected.push_back(e.data1);
  const std::vector<uint8_t> got = noteOns();
  ASSERT_LE(got.size(), expected.size());
  // Playback was cut short, so the recording must be a prefix of the file's notes. The size check
  // above keeps expected's range long enough for std::equal.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
}

TEST_F(JackOutputWindowTest, JackAudioChoicePlaysTheSynthesizerThroughJack) {
  JackAudioRecorder audio("tessello");
  ASSERT_TRUE(audio.Ready());
  QComboBox* list = OpenedOutputList();
  EXPECT_EQ(list->itemText(1), QStringLiteral("Internal synthesizer on JACK audio"));
  Choose(list, 1);
  EXPECT_TRUE(LoadPlaybackSettings().jackAudio);

  window().Start();
  window().ComposeCommand();
  auto loudest = [&] {
    const std::vector<float> levels = audio.Levels();
    // The check for an empty capture avoids calling max_element on an empty range and counts it as
    // silence.
    return levels.empty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
  };
  EXPECT_TRUE(WaitFor([&] { return loudest() > 0.01f; }, 20000)) << "silent";
  EXPECT_EQ(window().player().AudioOutput(), "jack");
  window().player().Stop();
  // Shown again, the list keeps the choice.
  EXPECT_EQ(OpenedOutputList()->currentIndex(), 1);
}

}  // namespace
}  // namespace tessello
