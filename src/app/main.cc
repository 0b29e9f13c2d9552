// The desktop program: one window over the composition model.
#include <QApplication>
#include <cstdio>

#include "persistence/app_paths.h"
#include "persistence/composition_file.h"
#include "ui/main_window.h"
#include "ui/window_dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tessello"));

  const std::string dataFolder = tessello::UserDataFolder();
  const std::string oldFolder = tessello::ExecutableFolder();
  const std::string defaults = tessello::CompositionFileText(tessello::NewComposition());
  if (tessello::PrepareDataFolder(oldFolder, dataFolder, defaults) == tessello::DataFolderStart::TookOver)
    std::fprintf(stderr, "tessello: took over default.cmp from %s into %s\n", oldFolder.c_str(), dataFolder.c_str());

  tessello::QtDialogs dialogs;
  tessello::MainWindow window(tessello::AppPaths::InFolder(dataFolder), dialogs);
  window.Start();
  return QApplication::exec();
}
