// A bare Qt 6 window, the yardstick for window_launch_bench: links Qt
// Widgets only, shows an empty window of the main window's size and exits
// once it is exposed, printing the milliseconds since the process started.
#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <time.h>
#include <unistd.h>

namespace {

double ProcessAgeMs() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long startTicks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) startTicks = std::stoull(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - double(startTicks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1180, 720);
  window.show();
  while (!(window.windowHandle() && window.windowHandle()->isExposed()))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  std::printf("bare window shown after %.1f ms\n", ProcessAgeMs());
  return 0;
}
