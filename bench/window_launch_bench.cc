// The window as a whole process, to be run in turn with bare_qt_window (a
// bare Qt 6 window) by a pairing timer or /usr/bin/time:
//   window_launch_bench window          the main window as the program starts it
//                                       (default.cmp and its piece): shown, then exit
//   window_launch_bench idle [SECONDS [piece]]
//                                       the main window left idle (default 5 s, on the
//                                       Piece tab with "piece") from 4 s after its piece
//                                       opened: prints its resident memory and the CPU
//                                       ticks it spent meanwhile
// Each mode prints the milliseconds from the process's start to the first
// exposure. The window's folder is prepared once (a composed default piece),
// under $TMPDIR/tessello-launch-bench, or named by TESSELLO_LAUNCH_FOLDER
// (an empty folder: the window with no piece to open).
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <time.h>
#include <unistd.h>

#include "process_age.h"
#include "ui/main_window.h"
#include "ui/window_dialogs.h"

namespace {

using Clock = std::chrono::steady_clock;

// User plus system ticks of the whole process, every thread counted.
long long CpuTicks() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stoll(field);
  return ticks;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Runs the event loop, sleeping between events, for a while.
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void WaitUntilExposed(QWidget& widget) {
  while (!(widget.windowHandle() && widget.windowHandle()->isExposed()))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::string PreparedFolder(tessello::QuietDialogs& dialogs) {
  const QString path = QDir::tempPath() + QStringLiteral("/tessello-launch-bench");
  QDir().mkpath(path);
  const tessello::AppPaths paths = tessello::AppPaths::InFolder(path.toStdString());
  if (!QFileInfo::exists(QString::fromStdString(paths.tempMidiPath))) {
    tessello::MainWindow window(paths, dialogs);
    window.Start();
    window.ComposeCommand();
    window.player().Stop();
  }
  return path.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "window";
  QApplication app(argc, argv);
  tessello::QuietDialogs dialogs;
  // Prepared before the clock matters: a first run composes, the timed ones only read.
  const char* given = std::getenv("TESSELLO_LAUNCH_FOLDER");
  const std::string folder = given && *given ? given : PreparedFolder(dialogs);
  auto window = std::make_unique<tessello::MainWindow>(tessello::AppPaths::InFolder(folder), dialogs);
  window->Start();
  WaitUntilExposed(*window);
  std::printf("main window shown after %.1f ms\n", ProcessAgeMs());
  if (mode != "idle") return 0;

  const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  // "piece": idle on the Piece tab, whose roll looks at the player while shown.
  if (argc > 3 && std::string(argv[3]) == "piece") window->findChild<QTabWidget*>(QStringLiteral("Tabs"))->setCurrentIndex(3);
  // The piece opens once the window is shown; then the window has nothing to do.
  const auto opened = Clock::now() + std::chrono::seconds(10);
  while (window->player().Mode() == tessello::PlayerMode::NotOpen && Clock::now() < opened) RunFor(50);
  // The player's status updates go on for 3 s after its last command.
  RunFor(4000);
  const long long before = CpuTicks();
  RunFor(seconds * 1000);
  const long long spent = CpuTicks() - before;
  std::printf("idle %d s: %lld CPU ticks (%.2f %% of a core), resident %.1f MB, player %s\n", seconds, spent,
              100.0 * double(spent) / double(sysconf(_SC_CLK_TCK)) / seconds, ResidentKiB() / 1024.0,
              window->player().Mode() == tessello::PlayerMode::NotOpen ? "not open" : "open");
  return 0;
}
