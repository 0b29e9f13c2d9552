// The desktop program: one window over the composition model.
#include <QApplication>

#include "persistence/app_paths.h"
#include "ui/main_window.h"
#include "ui/window_dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tessello"));
  tessello::QtDialogs dialogs;
  tessello::MainWindow window(tessello::AppPaths::InFolder(tessello::ProgramFolder()), dialogs);
  window.Start();
  return QApplication::exec();
}
