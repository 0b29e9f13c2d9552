// The Options tab's Output group without a JACK server or sequencer: the list
// says why, JACK audio falls back to the default driver, and a port that
// cannot open leaves the internal synthesizer playing.
#include <QLabel>
#include <QStandardItemModel>

#include "playback/sound_font.h"
#include "ui/ui_test_support.h"

namespace tessello {
namespace {

class OutputChoiceTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    setenv("JACK_DEFAULT_SERVER", "tessello-none-running", 1);
    SavePlaybackSettings({});
    WindowTest::SetUp();
  }
  void TearDown() override {
    WindowTest::TearDown();
    SavePlaybackSettings({});
  }
};

TEST_F(OutputChoiceTest, ListSaysWhyPortsAreMissingAndAChosenPortFallsBackToTheSynthesizer) {
  auto* list = Find<QComboBox>(QStringLiteral("OutputList"));
  ASSERT_NE(list, nullptr);
  list->showPopup();
  list->hidePopup();
  EXPECT_EQ(list->itemText(0), QStringLiteral("Internal synthesizer"));
  const int note = list->findText(QStringLiteral("JACK: no JACK server running"));
  ASSERT_GT(note, 0);
  auto* model = qobject_cast<QStandardItemModel*>(list->model());
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->item(note)->isEnabled());

  // JACK audio says it cannot be had, and plays through the default driver when chosen.
  EXPECT_EQ(list->itemText(1), QStringLiteral("Internal synthesizer on JACK audio (no JACK server running)"));
  emit list->activated(1);
  EXPECT_TRUE(LoadPlaybackSettings().jackAudio);
  const QString jackStatus = Find<QLabel>(QStringLiteral("StatusLabel"))->text();
  EXPECT_EQ(jackStatus, QStringLiteral("JACK audio: no JACK server running: the internal synthesizer plays through "
                                       "the default audio driver"));

  // A port remembered from another session is chosen again, but cannot open here.
  list->addItem(QStringLiteral("JACK synth:midi_in"), QStringLiteral("synth:midi_in"));
  list->setCurrentIndex(list->count() - 1);
  emit list->activated(list->count() - 1);
  EXPECT_EQ(LoadPlaybackSettings().midiOutput, "synth:midi_in");
  const QString status = Find<QLabel>(QStringLiteral("StatusLabel"))->text();
  EXPECT_TRUE(status.contains(QStringLiteral("no JACK server running"))) << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("playing with the internal synthesizer"))) << status.toStdString();

  // Opened again, the list keeps showing the remembered choice.
  list->showPopup();
  list->hidePopup();
  EXPECT_EQ(list->currentText(), QStringLiteral("synth:midi_in (not found)"));
  EXPECT_FALSE(LoadPlaybackSettings().jackAudio);
  emit list->activated(0);
  EXPECT_EQ(LoadPlaybackSettings().midiOutput, "");
}

}  // namespace
}  // namespace tessello
