// Batch speed: 10,000 default pieces (MIDI and manifest only) into a fresh
// folder, on one thread and on two.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "commands/batch_run.h"
#include "model/sha256.h"
#include "persistence/composition_file.h"

namespace tessello {
namespace {

void BM_BatchDefaults(benchmark::State& state) {
  BatchJob job;
  job.sources.push_back({"(defaults)", "default", Sha256Hex(CompositionFileText(NewComposition())), NewComposition()});
  if (!ParseSeedAxes("1-10000,1,1", job.seeds).empty()) state.SkipWithError("bad seeds");
  job.workers = static_cast<int>(state.range(0));
  // mkdtemp replaces the trailing XXXXXX inside root's own buffer, so afterwards root names the
  // folder it created.
  std::string root = (std::filesystem::temp_directory_path() / "tessello-batch-bench-XXXXXX").string();
  if (!::mkdtemp(root.data())) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  int run = 0;
  for (auto _ : state) {
    // Each iteration writes into a fresh numbered subfolder (0, 1, 2, …), so no run finds an
    // earlier run's files.
    job.folder = root + "/" + std::to_string(run++);
    const BatchResult result = RunBatch(job, {});
    // A run counts only when it finishes as Done and composes every one of job.total() pieces.
    if (result.outcome != BatchResult::Outcome::Done || result.composed != job.total()) {
      state.SkipWithError(result.message.c_str());
      break;
    }
    // Deleting the output stays outside the timed span.
    state.PauseTiming();
    std::filesystem::remove_all(job.folder);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(root);
  // kIsIterationInvariantRate multiplies the piece count by the iterations and divides by the
  // time, which gives pieces per second.
  state.counters["pieces_per_second"] =
      benchmark::Counter(static_cast<double>(job.total()), benchmark::Counter::kIsIterationInvariantRate);
}

// Each Arg is the worker count, here one and two; every repetition is a single wall-clock
// iteration.
BENCHMARK(BM_BatchDefaults)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tessello

BENCHMARK_MAIN();
