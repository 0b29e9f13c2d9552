// The desktop program: one window over the composition model.
#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "persistence/app_paths.h"
#include "persistence/composition_file.h"
#include "tessello_version.h"
#include "ui/main_window.h"
#include "ui/window_dialogs.h"

namespace {

// Printed for --help and after an unknown option.
const char kUsage[] =
    "usage: tessello [--compose] [FILE]\n"
    "\n"
    "The tessello window: composes music by algorithm and plays it. It reopens\n"
    "with the settings of the last session, kept with the last piece in the\n"
    "per-user data folder ($XDG_DATA_HOME/tessello, else ~/.local/share/tessello).\n"
    "FILE, a composition (.cmp), orchestration (.orc), user-defined scale (.sca)\n"
    "or note strings (.nts), is then opened as the File menu opens it.\n"
    "\n"
    "options:\n"
    "  --compose     compose and play a piece as soon as the window is open\n"
    "  -h, --help    this text\n"
    "  --version     the version\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted too. To compose\n"
    "without a window: tessello-cli --help.\n";

bool Is(const char* argument, const char* name) { return std::strcmp(argument, name) == 0; }

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (Is(argv[i], "-h") || Is(argv[i], "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (Is(argv[i], "--version")) {
      std::printf("tessello %s\n", TESSELLO_VERSION_FULL);
      return 0;
    }
  }

  QApplication app(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("tessello"));
  QApplication::setApplicationVersion(QStringLiteral(TESSELLO_VERSION));
  // Ties the window to its desktop entry and icon (Wayland needs the name).
  QGuiApplication::setDesktopFileName(QStringLiteral(TESSELLO_APP_ID));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(TESSELLO_APP_ID)));

  bool compose = false;
  bool optionsEnded = false;
  QStringList files;
  // Runs after QApplication has taken its own options out of argc and argv, so any remaining
  // argument starting with '-' is an option of this program.
  for (int i = 1; i < argc; ++i) {
    // After "--" every argument is a file, even one starting with '-'. A lone "-" is not a file:
    // it reaches the unknown-option branch.
    if (optionsEnded || argv[i][0] != '-') {
      files << QString::fromLocal8Bit(argv[i]);
    } else if (Is(argv[i], "--")) {
      optionsEnded = true;
    } else if (Is(argv[i], "--compose")) {
      compose = true;
    } else {
      std::fprintf(stderr, "tessello: unknown option '%s'\n%s", argv[i], kUsage);
      // Exit status 2 for a usage error, returned before the data folder or any window is touched.
      return 2;
    }
  }

  const std::string dataFolder = tessello::UserDataFolder();
  const std::string oldFolder = tessello::ExecutableFolder();
  // The text of a new composition is what PrepareDataFolder is given as the defaults. Only the
  // TookOver result is reported.
  const std::string defaults = tessello::CompositionFileText(tessello::NewComposition());
  if (tessello::PrepareDataFolder(oldFolder, dataFolder, defaults) == tessello::DataFolderStart::TookOver)
    std::fprintf(stderr, "tessello: took over default.cmp from %s into %s\n", oldFolder.c_str(), dataFolder.c_str());

  tessello::QtDialogs dialogs;
  tessello::MainWindow window(tessello::AppPaths::InFolder(dataFolder), dialogs);
  window.Start(files);
  // A zero-delay single shot runs ComposeCommand once exec starts the event loop, after Start has
  // opened any files.
  if (compose) QTimer::singleShot(0, &window, &tessello::MainWindow::ComposeCommand);
  return QApplication::exec();
}
