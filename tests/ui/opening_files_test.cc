// Files opened as any desktop program opens them: named on the command line,
// dropped on the window, or chosen again from File > Recent.
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include "persistence/composition_file.h"
#include "persistence/orchestration_file.h"
#include "persistence/text_file.h"
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

// Helpers that write composition files, simulate drag and drop, and read the File > Recent
// submenu.
class OpeningFiles : public WindowTest {
 protected:
  // A composition whose tempo tells it apart, with its companion piece.
  QString WriteComposition(const QString& name, const char* tempo) {
    Composition composition = NewComposition();
    composition.settings.tempo = tempo;
    const QString path = InFolder(name);
    // Only the tempo differs from NewComposition's defaults, so the TempoText field shows which
    // file was loaded last.
    WriteAll(path, QByteArray::fromStdString(CompositionFileText(composition)));
    return path;
  }

  // Sends drag-enter and then drop to the target, and both must be accepted. In real drag and
  // drop, a widget that refused the enter would never get the drop.
  void Drop(QWidget* target, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    data.setText(files.join(QLatin1Char('\n')));  // as file managers offer it
    // (5, 5) lies inside the target's top-left corner, so the event lands on the widget itself.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
  }

  // Returns the submenu's item texts in menu order, each with its access-key number, such as "&1
  // c5.cmp".
  QStringList RecentItems() {
    QStringList items;
    for (QAction* item : Find<QMenu>(QStringLiteral("FileRecent"))->actions()) items << item->text();
    return items;
  }
};

TEST_F(OpeningFiles, EachTypeOpensAsTheFileMenuLoadsIt) {
  StartWindow();
  const QString song = WriteComposition(QStringLiteral("song.cmp"), "95");
  OrchestrationSettings band = InitOrchestration();
  // Track 2's volume of 33 marks this orchestration apart from the defaults.
  band.tracks[2].volume = "33";
  TextFileBuilder orc;
  WriteOrchestration(band, orc);
  // The uppercase .ORC extension must still be recognised as an orchestration file.
  WriteAll(InFolder(QStringLiteral("band.ORC")), QByteArray::fromStdString(orc.text()));
  // A scale file is one CRLF-ended line of note names. The loaded field shows the line without its
  // ending.
  WriteAll(InFolder(QStringLiteral("two.sca")), "C D# G\r\n");
  // The note-strings file holds a quoted string, and the field shows it without the quotes.
  WriteAll(InFolder(QStringLiteral("motifs.nts")), "\"C E G Q\"\r\n");
  struct Case {
    QString file;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {song, [&] {
         EXPECT_EQ(Text(QStringLiteral("TempoText"))->text(), QStringLiteral("95"));
         EXPECT_EQ(window().windowTitle(), QStringLiteral("tessello (v1.20) -- song.cmp"));
       }},
      {InFolder(QStringLiteral("band.ORC")),
       [&] { EXPECT_EQ(Text(QStringLiteral("VolumeText2"))->text(), QStringLiteral("33")); }},
      {InFolder(QStringLiteral("two.sca")),
       [&] { EXPECT_EQ(Text(QStringLiteral("UserScaleText"))->text(), QStringLiteral("C D# G")); }},
      {InFolder(QStringLiteral("motifs.nts")), [&] {
         EXPECT_EQ(Find<QPlainTextEdit>(QStringLiteral("NoteStringText"))->toPlainText(), QStringLiteral("C E G Q"));
       }},
  };
  // Cleared here so that the checks after the loop see only messages raised by the opens.
  dialogs_.messages.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    // The flag is cleared for each case, so the check after each open proves that this open alone
    // marked the settings changed.
    window().ClearSettingsChanged();
    window().OpenFile(c.file);
    c.check();
    EXPECT_TRUE(window().SettingsChanged());  // loaded, not yet composed
  }
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(dialogs_.notices.empty());
  EXPECT_TRUE(dialogs_.asked.empty());  // no file dialog
}

TEST_F(OpeningFiles, FilesNamedAtStartOpenAfterTheDefaultAndTheWindowOpensWhatever) {
  // default.cmp is what Start loads first. The named song must then replace it, so the tempo reads
  // 95 rather than 120.
  WriteComposition(QStringLiteral("default.cmp"), "120");
  const QString song = WriteComposition(QStringLiteral("song.cmp"), "95");
  window().Start({song, InFolder(QStringLiteral("b.orc")), InFolder(QStringLiteral("c.txt"))});
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(Text(QStringLiteral("TempoText"))->text(), QStringLiteral("95"));
  ASSERT_EQ(dialogs_.notices.size(), 1u);
  EXPECT_TRUE(dialogs_.notices[0].second.contains(QStringLiteral("song.cmp")));
  // The single notice names the opened song and lists the other two names, joined by a comma and a
  // space.
  EXPECT_TRUE(dialogs_.notices[0].second.contains(QStringLiteral("b.orc, c.txt")));

  struct Case {
    const char* what;
    QString file;
    QString errorBox;       // the file error report, if any
    QString noticeNaming;  // what a notice names, if any
  };
  const Case cases[] = {
      {"a missing composition", InFolder(QStringLiteral("gone.cmp")), QStringLiteral("File not found"), {}},
      {"a composition cut short", InFolder(QStringLiteral("short.cmp")), QStringLiteral("Input past end of file"), {}},
      {"an unknown type", InFolder(QStringLiteral("notes.txt")), {}, QStringLiteral("(.cmp)")},
  };
  // Keeping only the first 30 bytes of a valid file cuts it mid-content, so reading stops with
  // "Input past end of file".
  WriteAll(InFolder(QStringLiteral("short.cmp")), ReadAll(song).left(30));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds a fresh window with its own dialogs, so messages from one case cannot show
    // up in another.
    ScriptedDialogs dialogs;
    MainWindow other(AppPaths::InFolder(folder().toStdString()), dialogs, SilentPlayer());
    other.Start({c.file});
    EXPECT_TRUE(other.isVisible());
    // The last error message is compared, with an empty string standing for none. That matches an
    // errorBox left default-constructed.
    EXPECT_EQ(dialogs.messages.empty() ? QString() : dialogs.messages.back(), c.errorBox);
    if (c.noticeNaming.isEmpty()) {
      EXPECT_TRUE(dialogs.notices.empty());
    } else {
      ASSERT_EQ(dialogs.notices.size(), 1u);
      EXPECT_TRUE(dialogs.notices[0].second.contains(QStringLiteral("notes.txt")));
      EXPECT_TRUE(dialogs.notices[0].second.contains(c.noticeNaming));
    }
  }
}

TEST_F(OpeningFiles, AFileDroppedOnTheWindowOrOnAFieldOpens) {
  StartWindow();
  Drop(&window(), {WriteComposition(QStringLiteral("first.cmp"), "95")});
  EXPECT_EQ(Text(QStringLiteral("TempoText"))->text(), QStringLiteral("95"));
  // A text field would paste the name; the window opens the file instead.
  QLineEdit* structure = Text(QStringLiteral("FractalStringText"));
  const QString before = structure->text();
  Drop(structure, {WriteComposition(QStringLiteral("second.cmp"), "140")});
  EXPECT_EQ(Text(QStringLiteral("TempoText"))->text(), QStringLiteral("140"));
  EXPECT_EQ(structure->text(), before);
  EXPECT_EQ(window().windowTitle(), QStringLiteral("tessello (v1.20) -- second.cmp"));
}

TEST_F(OpeningFiles, RecentHoldsTheLastEightCompositionsAcrossSessions) {
  StartWindow();
  EXPECT_FALSE(Find<QMenu>(QStringLiteral("FileRecent"))->isEnabled());
  // Eight opens fill the list from c8 down to c1, with c1 the oldest.
  for (int i = 1; i <= 8; ++i) window().OpenFile(WriteComposition(QStringLiteral("c%1.cmp").arg(i), "100"));
  // Saving under a name counts too.
  window().ComposeCommand();
  window().player().Stop();
  // The scripted path answers the save dialog. The saved entry shows as saved.cmp, so the
  // extension is added.
  dialogs_.paths = {InFolder(QStringLiteral("saved"))};
  window().SaveCompositionAsCommand();
  // Trace: the opens give c8..c1, saving puts "saved" in front and pushes c1 off at eight entries,
  // and reopening c5 moves it to the front rather than adding a second copy.
  window().OpenFile(InFolder(QStringLiteral("c5.cmp")));
  const QStringList expected = {QStringLiteral("&1 c5.cmp"), QStringLiteral("&2 saved.cmp"),
                                QStringLiteral("&3 c8.cmp"), QStringLiteral("&4 c7.cmp"),
                                QStringLiteral("&5 c6.cmp"), QStringLiteral("&6 c4.cmp"),
                                QStringLiteral("&7 c3.cmp"), QStringLiteral("&8 c2.cmp")};
  EXPECT_EQ(RecentItems(), expected);
  // RecentCompositions holds full paths, while the menu shows only file names.
  EXPECT_EQ(window().RecentCompositions().front(), InFolder(QStringLiteral("c5.cmp")));

  ScriptedDialogs nextDialogs;
  // A second window on the same folder shows the same list, so the list is stored between
  // sessions.
  MainWindow next(AppPaths::InFolder(folder().toStdString()), nextDialogs, SilentPlayer());
  next.Start();
  auto* menu = next.findChild<QMenu*>(QStringLiteral("FileRecent"));
  ASSERT_EQ(menu->actions().size(), 8);
  // Triggering c8 moves it to the front of the list and loads it, as the title shows.
  menu->actions()[2]->trigger();  // c8.cmp
  EXPECT_EQ(next.windowTitle(), QStringLiteral("tessello (v1.20) -- c8.cmp"));
  EXPECT_EQ(next.RecentCompositions().front(), InFolder(QStringLiteral("c8.cmp")));

  QFile::remove(InFolder(QStringLiteral("c7.cmp")));
  // The entry for a deleted file gives a notice naming its full path and drops out of the menu and
  // the list. The composition already loaded stays, as the unchanged title shows.
  menu->actions()[3]->trigger();  // c7.cmp, gone
  ASSERT_EQ(nextDialogs.notices.size(), 1u);
  EXPECT_TRUE(nextDialogs.notices[0].second.contains(InFolder(QStringLiteral("c7.cmp"))));
  EXPECT_EQ(menu->actions().size(), 7);
  EXPECT_FALSE(next.RecentCompositions().contains(InFolder(QStringLiteral("c7.cmp"))));
  EXPECT_EQ(next.windowTitle(), QStringLiteral("tessello (v1.20) -- c8.cmp"));
}

}  // namespace
}  // namespace tessello::testing
