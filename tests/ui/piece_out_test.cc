// Getting the piece out of the window: File > Export MIDI, the drag handle
// by the player buttons, and the file dialogs of the desktop.
#include <QFileDialog>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ui/piece_drag_handle.h"
#include "ui/window_dialogs.h"
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

using PieceOut = WindowTest;

// Without a piece, the export only reports in the status bar and asks for no path; after a Compose
// it copies temp.mid, the file the Compose wrote, to the path chosen in the dialog.
TEST_F(PieceOut, ExportMidiCopiesTheLastPieceWhereTheUserChooses) {
  StartWindow();
  Action(QStringLiteral("FileExportMidi"))->trigger();  // nothing composed yet
  // asked records each dialog request, so staying empty shows the command returned before asking
  // for a path.
  EXPECT_TRUE(dialogs_.asked.empty());
  EXPECT_TRUE(window().Status().contains(QStringLiteral("compose a piece first")));

  window().ComposeCommand();
  // Compose leaves the player running, so each test stops it before going on.
  window().player().Stop();
  // dialogs_.paths has not been given a path yet, so this export gets no path back and ends as a
  // cancel before the real answer is queued.
  window().ExportMidiCommand();  // cancelled
  // The queued path has no extension; the check below expects piece.mid, so the export appends the
  // extension it asked for.
  dialogs_.paths = {InFolder(QStringLiteral("out/piece"))};
  Action(QStringLiteral("FileExportMidi"))->trigger();
  // Each request is noted as a pair of title and extension; back() is this export's request.
  EXPECT_EQ(dialogs_.asked.back(), std::make_pair(QStringLiteral("Export MIDI"), QStringLiteral("mid")));
  // Byte-for-byte comparison: the export is an exact copy of temp.mid, not a fresh write of the
  // notes.
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("out/piece.mid"))), ReadAll(InFolder(QStringLiteral("temp.mid"))));
  EXPECT_EQ(window().Status(), QStringLiteral("exported piece.mid"));
}

// The handle is visible from the start but has no drag data until a piece exists; the copy it
// carries is named after the saved composition, and a later piece gets a new name instead of
// overwriting a copy that may still be in use.
TEST_F(PieceOut, TheDragHandleCarriesACopyNamedAfterTheComposition) {
  StartWindow();
  auto* handle = Find<PieceDragHandle>(QStringLiteral("PieceDragHandle"));
  EXPECT_TRUE(handle->isVisible());
  // DragData returns nullptr while nothing has been composed, which is what stops a drag from
  // starting.
  EXPECT_EQ(handle->DragData(), nullptr);
  EXPECT_TRUE(window().Status().contains(QStringLiteral("compose a piece first")));

  window().ComposeCommand();
  window().player().Stop();
  // Saving as "keep" gives the composition the name that the dragged copy takes.
  dialogs_.paths = {InFolder(QStringLiteral("keep"))};
  window().SaveCompositionAsCommand();
  // Pressing and moving the mouse starts the drag, which makes the copy.
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  // Moving twice the platform's start-drag distance makes sure Qt counts the move as a drag and
  // not a click.
  QTest::mouseMove(handle, QPoint(2 + 2 * QApplication::startDragDistance(), 2));
  QTest::mouseRelease(handle, Qt::LeftButton);
  // The copy lands in a pieces folder inside the test folder.
  EXPECT_TRUE(QFile::exists(InFolder(QStringLiteral("pieces/keep.mid"))));
  // DragData hands back a QMimeData that the caller owns, so a unique_ptr frees it.
  const std::unique_ptr<QMimeData> data = handle->DragData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->urls().size(), 1);
  const QString copy = data->urls()[0].toLocalFile();
  EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("keep.mid"));
  EXPECT_EQ(ReadAll(copy), ReadAll(InFolder(QStringLiteral("temp.mid"))));

  // Another piece of the same composition: the first copy may be in use.
  TypeAndLeave(QStringLiteral("RandomSeedText1"), QStringLiteral("7"));
  window().ComposeCommand();
  window().player().Stop();
  const QString second = handle->DragData()->urls()[0].toLocalFile();
  // The second copy takes a -2 suffix rather than replacing keep.mid.
  EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("keep-2.mid"));
  EXPECT_EQ(ReadAll(second), ReadAll(InFolder(QStringLiteral("temp.mid"))));
  // The first copy keeps its own bytes, so the second piece did not overwrite it.
  EXPECT_NE(ReadAll(copy), ReadAll(second));
}

// Answers the file dialog that is about to run: notes its filters and folder,
// then chooses `file` (or cancels when it is empty).
struct DialogAnswer {
  // The name filters the dialog was showing, as read back from it.
  QStringList filters;
  // Absolute path of the folder the dialog opened in.
  QString folder;
};

// The answer is queued on a zero-delay timer, so it runs inside the event loop of the modal dialog
// that the next call opens; seen is captured by reference and must outlive that call.
void AnswerNextDialog(DialogAnswer& seen, const QString& file) {
  QTimer::singleShot(0, [&seen, file] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    // Any other modal widget is closed so the test records a failure instead of blocking on it.
    if (!dialog) {
      ADD_FAILURE() << "no file dialog is up";
      if (modal) modal->close();
      return;
    }
    // Read before answering, while the dialog still shows what it opened with.
    seen.filters = dialog->nameFilters();
    seen.folder = dialog->directory().absolutePath();
    if (file.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(file);
    // The call goes through QDialog's public accept, and virtual dispatch still runs QFileDialog's
    // own accept, which takes the selected file.
    static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
  });
}

// Filters are built from the extension alone, and a new QtDialogs opens in the folder where the
// previous one was used, so the last folder outlives any one instance.
TEST_F(PieceOut, FileDialogsDescribeTheirFilesAndOpenInTheFolderLastUsed) {
  ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("songs")));
  // The canonical path is both the answered file's folder and the folder the later dialogs are
  // expected to show, so both sides have the same form.
  const QString songs = QDir(InFolder(QStringLiteral("songs"))).canonicalPath();
  DialogAnswer seen;
  {
    QtDialogs dialogs;
    // Queued before SaveFile, which blocks until the dialog is answered.
    AnswerNextDialog(seen, songs + QStringLiteral("/a.cmp"));
    EXPECT_EQ(dialogs.SaveFile(&window(), QStringLiteral("Save Composition As"), QStringLiteral("cmp")),
              songs + QStringLiteral("/a.cmp"));
    EXPECT_EQ(seen.filters, (QStringList{QStringLiteral("Composition (*.cmp)"), QStringLiteral("All files (*)")}));
    // An empty file cancels; the cancel still lets the folder and filters be read.
    AnswerNextDialog(seen, QString());
    EXPECT_EQ(dialogs.OpenFile(&window(), QStringLiteral("Load Orchestration"), QStringLiteral("orc")), QString());
    // The open dialog starts in the folder of the file the save dialog just chose.
    EXPECT_EQ(seen.folder, songs);
    EXPECT_EQ(seen.filters.front(), QStringLiteral("Orchestration (*.orc)"));
  }
  // The first QtDialogs has been destroyed at the closing brace, so a remembered folder must live
  // outside the object.
  QtDialogs nextSession;
  AnswerNextDialog(seen, QString());
  nextSession.SaveFile(&window(), QStringLiteral("Export MIDI"), QStringLiteral("mid"));
  EXPECT_EQ(seen.folder, songs);
  EXPECT_EQ(seen.filters, (QStringList{QStringLiteral("MIDI file (*.mid)"), QStringLiteral("All files (*)")}));
  // FileDialogFilters joins a description of the extension and the catch-all with ";;", the
  // separator Qt uses between name filters.
  EXPECT_EQ(FileDialogFilters(QStringLiteral("nts")), QStringLiteral("Note strings (*.nts);;All files (*)"));
  EXPECT_EQ(FileDialogFilters(QStringLiteral("sca")), QStringLiteral("User-defined scale (*.sca);;All files (*)"));
}

}  // namespace
}  // namespace tessello::testing
