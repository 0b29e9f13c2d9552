// The file commands through scripted dialogs and message-box answers, start-up
// and exit with the default composition.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

#include "persistence/composition_file.h"
#include "ui/about_box.h"
#include <QScreen>
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

using FileCommands = WindowTest;

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate replaces any earlier content; a failed ASSERT inside this void helper only returns from
// it, so the calling test carries on.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

TEST_F(FileCommands, FirstStartWithoutADefaultCompositionReportsItThenShowsTheDefaults) {
  StartWindow();
  // On a first start the missing default composition is reported once.
  EXPECT_EQ(dialogs_.messages, std::vector<QString>{QStringLiteral("File not found")});
  EXPECT_EQ(window().model(), NewComposition());
  EXPECT_EQ(Text(QStringLiteral("TempoText"))->text(), QStringLiteral("120"));
  EXPECT_EQ(window().windowTitle(), QStringLiteral("tessello (v1.20) -- new composition"));
  EXPECT_FALSE(Find<QPushButton>(QStringLiteral("SaveCompButton"))->isEnabled());
  // The window is placed where PlacementOnScreen puts a window of its size on its screen.
  EXPECT_EQ(window().pos(), PlacementOnScreen(window().size(), window().screen()->geometry()));
}

TEST_F(FileCommands, ExitWritesTheDefaultCompositionAndTheNextStartShowsIt) {
  StartWindow();
  TypeAndLeave(QStringLiteral("TempoText"), QStringLiteral("200"));
  TypeAndLeave(QStringLiteral("RandomSeedText1"), QStringLiteral("4711"));
  Find<QCheckBox>(QStringLiteral("AutoTempoCheck"))->click();
  Find<QComboBox>(QStringLiteral("InstrumentCombo2"))->setCurrentIndex(40);
  Find<QPushButton>(QStringLiteral("TrackButton4"))->click();
  const Composition before = window().model();
  // Clearing the start-up message leaves only what the exit reports.
  dialogs_.messages.clear();
  window().close();
  // Nothing was composed, so the companion MIDI copy has no source: reported, the file still written.
  EXPECT_EQ(dialogs_.messages, std::vector<QString>{QStringLiteral("File not found")});
  ASSERT_TRUE(QFile::exists(InFolder(QStringLiteral("default.cmp"))));

  ScriptedDialogs nextDialogs;
  MainWindow next(AppPaths::InFolder(folder().toStdString()), nextDialogs, SilentPlayer());
  next.Start();
  EXPECT_TRUE(nextDialogs.messages.empty());
  EXPECT_EQ(next.model(), before);
  EXPECT_EQ(next.findChild<QLineEdit*>(QStringLiteral("TempoText"))->text(), QStringLiteral("200"));
  // The checkbox and the menu action both show the reloaded value.
  EXPECT_FALSE(next.findChild<QCheckBox*>(QStringLiteral("AutoTempoCheck"))->isChecked());
  EXPECT_FALSE(next.findChild<QAction*>(QStringLiteral("OptionsAutoTempo"))->isChecked());
  // Clicking TrackButton4 turned row 4 off, so its pan field is still disabled after reloading.
  EXPECT_FALSE(next.findChild<QLineEdit*>(QStringLiteral("PanText4"))->isEnabled());
  EXPECT_EQ(next.windowTitle(), QStringLiteral("tessello (v1.20) -- default.cmp"));
}

TEST_F(FileCommands, SaveDialogsForceTheExtensionAndCreateTheFolder) {
  StartWindow();
  struct Case {
    QString typed;
    QString written;
  };
  // A wrong extension is replaced, a missing one added, and a missing folder whose name contains a
  // dot is created without the dot being taken for an extension.
  const Case cases[] = {
      {InFolder(QStringLiteral("piece.txt")), InFolder(QStringLiteral("piece.orc"))},
      {InFolder(QStringLiteral("plain")), InFolder(QStringLiteral("plain.orc"))},
      {InFolder(QStringLiteral("my.songs/piece")), InFolder(QStringLiteral("my.songs/piece.orc"))},
  };
  for (const Case& c : cases) {
    dialogs_.paths = {c.typed};
    window().SaveOrchestrationAsCommand();
    EXPECT_TRUE(QFile::exists(c.written)) << c.written.toStdString();
  }
  // The extension typed by the user is never written.
  EXPECT_FALSE(QFile::exists(InFolder(QStringLiteral("piece.txt"))));
  // The scripted dialogs record each dialog's title and extension, last one at the back.
  EXPECT_EQ(dialogs_.asked.back(), std::make_pair(QStringLiteral("Save Orchestration As"), QStringLiteral("orc")));
}

TEST_F(FileCommands, AnOrchestrationSavedAndLoadedComesBackWithRowSixteenOff) {
  StartWindow();
  Text(QStringLiteral("VolumeText2"))->setText(QStringLiteral("33"));
  Find<QListWidget>(QStringLiteral("DrumList"))->item(5)->setSelected(true);
  // The two toggles leave all sixteen rows on.
  window().ToggleAllTracks();
  window().ToggleAllTracks();  // all sixteen on
  dialogs_.paths = {InFolder(QStringLiteral("band"))};
  window().SaveOrchestrationAsCommand();
  // Snapshot of the orchestration as saved, to compare with what loads.
  const OrchestrationSettings saved = window().model().orchestration;

  window().NewCompositionCommand();
  window().ClearSettingsChanged();
  dialogs_.paths = {InFolder(QStringLiteral("band.orc"))};
  window().LoadOrchestrationCommand();
  OrchestrationSettings expected = saved;
  // Every row saved comes back as saved except row 16, which the load turns off.
  expected.tracks[15].on = false;
  EXPECT_EQ(window().model().orchestration, expected);
  EXPECT_EQ(Text(QStringLiteral("VolumeText2"))->text(), QStringLiteral("33"));
  EXPECT_TRUE(Find<QListWidget>(QStringLiteral("DrumList"))->item(5)->isSelected());
  // Loading counts as a change, since the loaded values have not been composed yet.
  EXPECT_TRUE(window().SettingsChanged());  // loaded values are not yet composed
  EXPECT_TRUE(dialogs_.messages.size() == 1);  // only the start-up one
}

TEST_F(FileCommands, CancellingADialogChangesNothing) {
  StartWindow();
  const Composition before = window().model();
  const QStringList filesBefore = QDir(folder()).entryList(QDir::Files);
  window().ClearSettingsChanged();
  // The scripted dialog has no path queued, so each of the eight dialogs is cancelled.
  for (auto command : {&MainWindow::LoadCompositionCommand, &MainWindow::SaveCompositionAsCommand,
                       &MainWindow::LoadOrchestrationCommand, &MainWindow::SaveOrchestrationAsCommand,
                       &MainWindow::LoadUserScaleCommand, &MainWindow::SaveUserScaleCommand,
                       &MainWindow::LoadNoteStringsCommand, &MainWindow::SaveNoteStringsCommand})
    (window().*command)();
  // Each command asked its one dialog.
  EXPECT_EQ(dialogs_.asked.size(), 8u);
  EXPECT_EQ(window().model(), before);
  EXPECT_FALSE(window().SettingsChanged());
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), filesBefore);
  // Only the start-up message; cancelling reports nothing.
  EXPECT_EQ(dialogs_.messages.size(), 1u);
}

TEST_F(FileCommands, RetryAfterTheMissingFileAppearsLoadsIt) {
  StartWindow();
  TypeAndLeave(QStringLiteral("TempoText"), QStringLiteral("95"));
  TypeAndLeave(QStringLiteral("PitchMaxText7"), QStringLiteral("99"));
  // The file text of the current model, written to disk only later.
  const QByteArray saved = QByteArray::fromStdString(CompositionFileText(window().model()));
  // Resetting the window makes it visible below whether the load took effect.
  window().NewCompositionCommand();

  const QString path = InFolder(QStringLiteral("late.cmp"));
  dialogs_.messages.clear();
  dialogs_.paths = {path};
  // The message box is answered Retry, and beforeAnswer writes the file first, so the retry finds
  // it.
  dialogs_.answers = {FileErrorAnswer::Retry};
  dialogs_.beforeAnswer = [&] { WriteAll(path, saved); };
  window().LoadCompositionCommand();
  // The missing file was reported once before the retry succeeded.
  EXPECT_EQ(dialogs_.messages, std::vector<QString>{QStringLiteral("File not found")});
  EXPECT_EQ(Text(QStringLiteral("TempoText"))->text(), QStringLiteral("95"));
  EXPECT_EQ(Text(QStringLiteral("PitchMaxText7"))->text(), QStringLiteral("99"));
  // The title names the loaded file.
  EXPECT_EQ(window().windowTitle(), QStringLiteral("tessello (v1.20) -- late.cmp"));
}

TEST_F(FileCommands, CancelOnAShortFileKeepsWhatWasReadAndNothingElse) {
  StartWindow();
  TypeAndLeave(QStringLiteral("TempoText"), QStringLiteral("95"));
  TypeAndLeave(QStringLiteral("VolumeText0"), QStringLiteral("12"));
  const QList<QByteArray> lines = QByteArray::fromStdString(CompositionFileText(window().model())).split('\n');
  window().NewCompositionCommand();
  // The first ten lines: the tempo is in them, the orchestration is not.
  WriteAll(InFolder(QStringLiteral("short.cmp")), lines.mid(0, 10).join('\n') + '\n');
  dialogs_.messages.clear();
  dialogs_.paths = {InFolder(QStringLiteral("short.cmp"))};
  window().LoadCompositionCommand();
  EXPECT_EQ(dialogs_.messages, std::vector<QString>{QStringLiteral("Input past end of file")});
  EXPECT_EQ(Text(QStringLiteral("TempoText"))->text(), QStringLiteral("95"));
  // The orchestration was never reached, so the volume keeps its default of 90.
  EXPECT_EQ(Text(QStringLiteral("VolumeText0"))->text(), QStringLiteral("90"));
  // The title still says new composition, since the short file was not adopted.
  EXPECT_EQ(window().windowTitle(), QStringLiteral("tessello (v1.20) -- new composition"));
}

TEST_F(FileCommands, NoteStringsAndScalesRoundTripThroughTheirFiles) {
  StartWindow();
  auto* notes = Find<QPlainTextEdit>(QStringLiteral("NoteStringText"));
  // The blank line must survive saving and loading too.
  notes->setPlainText(QStringLiteral("C E G Q\nA4 B5 H.\n\nR W"));
  dialogs_.paths = {InFolder(QStringLiteral("motifs"))};
  window().SaveNoteStringsCommand();
  ASSERT_TRUE(QFile::exists(InFolder(QStringLiteral("motifs.nts"))));
  notes->clear();
  window().ClearSettingsChanged();
  dialogs_.paths = {InFolder(QStringLiteral("motifs.nts"))};
  window().LoadNoteStringsCommand();
  EXPECT_EQ(notes->toPlainText(), QStringLiteral("C E G Q\nA4 B5 H.\n\nR W"));
  // The model stores the text with CRLF line breaks.
  EXPECT_EQ(window().model().settings.noteStringsText, "C E G Q\r\nA4 B5 H.\r\n\r\nR W");
  EXPECT_TRUE(window().SettingsChanged());

  // A scale file of two lines; only the first is loaded into the field.
  WriteAll(InFolder(QStringLiteral("two.sca")), "C D# G\r\nA B\r\n");
  dialogs_.paths = {InFolder(QStringLiteral("two.sca"))};
  window().LoadUserScaleCommand();
  EXPECT_EQ(Text(QStringLiteral("UserScaleText"))->text(), QStringLiteral("C D# G"));
  // ".txt" is replaced by ".sca" on saving.
  dialogs_.paths = {InFolder(QStringLiteral("copy.txt"))};
  window().SaveUserScaleCommand();
  // The scale is saved as one line ending in CRLF.
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("copy.sca"))), QByteArray("C D# G\r\n"));
  EXPECT_EQ(dialogs_.asked.back(),
            std::make_pair(QStringLiteral("Save User-Defined Scale As"), QStringLiteral("sca")));
}

TEST_F(FileCommands, AnEmptyScaleFileIsReportedAndTheFieldKeepsItsText) {
  StartWindow();
  Text(QStringLiteral("UserScaleText"))->setText(QStringLiteral("C E G"));
  // An empty file ends before the first line can be read.
  WriteAll(InFolder(QStringLiteral("empty.sca")), QByteArray());
  dialogs_.messages.clear();
  dialogs_.paths = {InFolder(QStringLiteral("empty.sca"))};
  window().LoadUserScaleCommand();
  EXPECT_EQ(dialogs_.messages, std::vector<QString>{QStringLiteral("Input past end of file")});
  // The field keeps its earlier text.
  EXPECT_EQ(Text(QStringLiteral("UserScaleText"))->text(), QStringLiteral("C E G"));
}

TEST_F(FileCommands, AButtonShowsItselfBusyWhileItsDialogIsOpen) {
  StartWindow();
  struct Case {
    void (MainWindow::*command)();
    const char* button;
  };
  const Case cases[] = {
      {&MainWindow::LoadCompositionCommand, "LoadCompButton"},
      {&MainWindow::SaveOrchestrationAsCommand, "SaveOrchButton"},
      {&MainWindow::LoadUserScaleCommand, "LoadOrchButton"},  // the scale commands borrow the Orch buttons
      {&MainWindow::SaveUserScaleCommand, "SaveOrchButton"},
      {&MainWindow::LoadNoteStringsCommand, "LoadNoteStringsButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    auto* button = Find<CommandButton>(QString::fromLatin1(c.button));
    bool busyDuringDialog = false;
    QString styleDuringDialog;
    // This hook runs while the dialog is open, and records the button's busy flag and style sheet
    // at that moment.
    dialogs_.duringDialog = [&] {
      busyDuringDialog = button->Busy();
      styleDuringDialog = button->styleSheet();
    };
    (window().*c.command)();
    EXPECT_TRUE(busyDuringDialog);
    // While busy the button carries the busy style sheet.
    EXPECT_TRUE(styleDuringDialog.contains(QStringLiteral("color: #808080; background: #004040")));
    EXPECT_FALSE(button->Busy());
    // After the dialog closes the button is not busy and has its idle style sheet back.
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("color: #FFFFFF; background: #008080")));
  }
}

}  // namespace
}  // namespace tessello::testing
