// How quickly the window comes up, and how quickly a Compose turns into sound.
//   ui_startup_bench            (offscreen unless QT_QPA_PLATFORM names another)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "ui/main_window.h"
#include "ui/piece_roll.h"
#include "ui/startup_piece.h"
#include "ui/window_dialogs.h"

namespace {

using tessello::AppPaths;
using tessello::MainWindow;

using tessello::QuietDialogs;

QuietDialogs dialogs;
double applicationMs = 0;

void WaitUntilShown(MainWindow& window) {
  while (!(window.windowHandle() && window.windowHandle()->isExposed())) QApplication::processEvents();
}

// A program folder that holds what the last session left: default.cmp and
// its MIDI companion, as after a Compose and an exit.
QTemporaryDir& PreparedFolder() {
  static QTemporaryDir folder;
  static bool ready = false;
  if (!ready) {
    MainWindow window(AppPaths::InFolder(folder.path().toStdString()), dialogs);
    window.Start();
    window.ComposeCommand();
    window.player().Stop();
    ready = true;
  }
  return folder;
}

// From the window's construction to its first exposure on the screen, with
// the default composition loaded and its piece opened in the player.
void BM_StartUpToFirstShownWindow(benchmark::State& state) {
  const AppPaths paths = AppPaths::InFolder(PreparedFolder().path().toStdString());
  for (auto _ : state) {
    auto window = std::make_unique<MainWindow>(paths, dialogs);
    window->Start();
    WaitUntilShown(*window);
    state.PauseTiming();
    window.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["QApplication_ms"] = applicationMs;
}
BENCHMARK(BM_StartUpToFirstShownWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

// Until the Piece tab shows the last piece with its sections: read from the
// file and composed again on the worker thread after the first exposure.
void BM_StartUpToPieceOnShow(benchmark::State& state) {
  const AppPaths paths = AppPaths::InFolder(PreparedFolder().path().toStdString());
  for (auto _ : state) {
    auto window = std::make_unique<MainWindow>(paths, dialogs);
    bool finished = false;
    QObject::connect(window->findChild<tessello::StartupPiece*>(QStringLiteral("StartupPiece")),
                     &tessello::StartupPiece::finished, [&] { finished = true; });
    window->Start();
    while (!finished) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto* roll = window->findChild<tessello::PieceRoll*>(QStringLiteral("PieceRoll"));
    if (!roll->piece() || roll->piece()->plan.sections.empty()) state.SkipWithError("no piece with its sections");
    state.PauseTiming();
    window.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToPieceOnShow)->Unit(benchmark::kMillisecond)->Iterations(10);

// From pressing Compose with the default settings until the player plays.
void BM_ComposeToPlaybackStart(benchmark::State& state) {
  QTemporaryDir folder;
  MainWindow window(AppPaths::InFolder(folder.path().toStdString()), dialogs);
  window.Start();
  WaitUntilShown(window);
  for (auto _ : state) {
    window.ComposeCommand();
    if (window.player().Mode() != tessello::PlayerMode::Playing) state.SkipWithError("not playing after Compose");
    state.PauseTiming();
    window.player().Stop();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ComposeToPlaybackStart)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto start = std::chrono::steady_clock::now();
  QApplication app(argc, argv);
  applicationMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
