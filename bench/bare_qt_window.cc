// A bare Qt 6 window, the yardstick for window_launch_bench: links Qt
// Widgets only, shows an empty window of the main window's size and exits
// once it is exposed, printing the milliseconds since the process started.
#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "process_age.h"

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
