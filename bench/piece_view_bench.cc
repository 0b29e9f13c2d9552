// The piece view on a nine-hour piece of about 480,000 notes (bench/huge.cmp):
// building its data from the event buffers, and one full repaint of the roll
// at four zooms (offscreen unless QT_QPA_PLATFORM names another).
//   piece_view_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <cstdlib>
#include <memory>

#include "commands/piece_notes.h"
#include "engine/compose.h"
#include "midi/midi_writer.h"
#include "persistence/composition_file.h"
#include "ui/piece_roll.h"

namespace tessello {
namespace {

const ComposeContext* HugePiece() {
  static std::unique_ptr<ComposeContext> context;
  if (!context) {
    Composition composition = NewComposition();
    CancellingReporter reporter;
    const std::string path = std::string(TESSELLO_SOURCE_DIR) + "/bench/huge.cmp";
    if (LoadComposition(composition, path, reporter) != 0) return nullptr;
    context = std::make_unique<ComposeContext>();
    Interruption never;
    if (!ComposeEvents(composition, *context, never)) return nullptr;
  }
  return context.get();
}

void BM_BuildViewData(benchmark::State& state) {
  const ComposeContext* context = HugePiece();
  if (!context) return state.SkipWithError("cannot compose bench/huge.cmp");
  std::size_t notes = 0, bytes = 0;
  double minutes = 0;
  for (auto _ : state) {
    const PieceNotes piece = CollectPieceNotes(*context);
    notes = piece.NoteCount();
    bytes = piece.NoteBytes();
    minutes = piece.MsAtTick(double(piece.lengthTicks)) / 60000.0;
    benchmark::DoNotOptimize(piece.tracks.data());
  }
  state.counters["notes"] = double(notes);
  state.counters["bytes_per_note"] = double(bytes) / double(notes);
  state.counters["minutes"] = minutes;
}
BENCHMARK(BM_BuildViewData)->Unit(benchmark::kMillisecond);

// A roll of the window's usual size showing the huge piece; gone before the application.
std::unique_ptr<PieceRoll> roll;

PieceRoll& Roll() {
  if (!roll) {
    roll = std::make_unique<PieceRoll>();
    roll->resize(900, 640);
    roll->show();
    QApplication::processEvents();
    roll->ShowPiece(std::make_shared<const PieceNotes>(CollectPieceNotes(*HugePiece())));
  }
  return *roll;
}

// Shows `ticks` of the piece across the roll, from its middle; 0: the whole piece.
void ShowSpan(PieceRoll& roll, double ticks) {
  roll.FitToWindow();
  if (ticks <= 0) return;
  const double width = roll.viewport()->width() - PieceRoll::kGutterWidth;
  roll.ZoomTime(width / ticks / roll.pixelsPerTick());
  roll.horizontalScrollBar()->setValue(roll.horizontalScrollBar()->maximum() / 2);
}

// The static picture drawn again (as after a scroll or zoom) and the viewport painted.
void PaintBenchmark(benchmark::State& state, double ticks) {
  if (!HugePiece()) return state.SkipWithError("cannot compose bench/huge.cmp");
  PieceRoll& roll = Roll();
  ShowSpan(roll, ticks);
  QImage target(roll.viewport()->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    roll.InvalidateStatic();
    roll.viewport()->render(&target);
  }
  state.counters["pixels_per_tick"] = roll.pixelsPerTick();
}

void BM_PaintWholePiece(benchmark::State& state) { PaintBenchmark(state, 0); }
void BM_PaintOneBar(benchmark::State& state) { PaintBenchmark(state, TicksPerQuarter * BeatsPerBarInFile); }
void BM_PaintMidZoom(benchmark::State& state) { PaintBenchmark(state, 64.0 * TicksPerQuarter * BeatsPerBarInFile); }
// The zoom out to where notes are still drawn one by one: a pixel just
// shorter than the summaries' finest bucket, the most notes a paint walks.
void BM_PaintDensestNotes(benchmark::State& state) {
  if (!HugePiece()) return state.SkipWithError("cannot compose bench/huge.cmp");
  const NoteSummary& summary = Roll().piece()->tracks.front().summary;
  const double bucket = double(std::int64_t(1) << summary.levels.front().shift);
  PaintBenchmark(state, 0.95 * bucket * (Roll().viewport()->width() - PieceRoll::kGutterWidth));
}
BENCHMARK(BM_PaintWholePiece)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintDensestNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintOneBar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMidZoom)->Unit(benchmark::kMillisecond);

// A playing frame: the cached picture under the playhead's old and new places.
void BM_PaintPlayheadFrame(benchmark::State& state) {
  if (!HugePiece()) return state.SkipWithError("cannot compose bench/huge.cmp");
  PieceRoll& roll = Roll();
  ShowSpan(roll, 0);
  QImage target(roll.viewport()->size(), QImage::Format_RGB32);
  roll.viewport()->render(&target);
  const int h = roll.viewport()->height();
  int x = PieceRoll::kGutterWidth + 10;
  for (auto _ : state) {
    const QRegion dirty = QRegion(x - 6, 0, 12, h) + QRegion(x - 5, 0, 12, h);
    roll.viewport()->render(&target, dirty.boundingRect().topLeft(), dirty);
    if (++x > roll.viewport()->width() - 10) x = PieceRoll::kGutterWidth + 10;
  }
}
BENCHMARK(BM_PaintPlayheadFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessello

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tessello::roll.reset();
  return 0;
}
