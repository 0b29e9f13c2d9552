// Saves a picture of each tab of the window with the default settings, for
// the README (the Piece tab after a Compose of them, the playhead a third of
// the way in): tessello-screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "commands/player_controller.h"
#include "ui/main_window.h"
#include "ui/piece_roll.h"
#include "ui/window_dialogs.h"

namespace {

// A fresh program folder has no default composition: answer the error box
// with Cancel and every dialog with nothing chosen, without showing them.
class QuietDialogs : public tessello::WindowDialogs {
 public:
  QString OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveAudioFile(QWidget*, const QString&) override { return {}; }
  QString OpenSoundFont(QWidget*, const QString&) override { return {}; }
  tessello::FileErrorAnswer RetryOrCancel(QWidget*, const QString&) override {
    return tessello::FileErrorAnswer::Cancel;
  }
  void RunModal(QDialog&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessello-screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir folder;
  QuietDialogs dialogs;
  tessello::MainWindow window(tessello::AppPaths::InFolder(folder.path().toStdString()), dialogs);
  window.resize(1180, 720);
  window.Start();
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("Tabs"));
  const char* const names[] = {"composition", "options", "orchestration", "piece"};
  for (int i = 0; i < tabs->count(); ++i) {
    if (i == 3) {
      window.ComposeCommand();
      window.playerController().SeekTo(window.player().LengthMs() / 3);
      window.player().Stop();
    }
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    if (i == 3) window.findChild<tessello::PieceRoll*>()->Frame();
    QApplication::processEvents();
    const QString path = out.filePath(QStringLiteral("%1.png").arg(QString::fromLatin1(names[i])));
    if (!window.grab().save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
    std::printf("%s\n", qPrintable(path));
  }
  window.close();
  return 0;
}
