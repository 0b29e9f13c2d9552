// Composing speed: the default settings, the heaviest settings the window allows, and a huge piece.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/compose.h"
#include "midi/midi_writer.h"
#include "persistence/composition_file.h"

namespace tessello {
namespace {

// Notes as the MIDI writer writes them: one note-on per sounding event.
long NoteEvents(const ComposeContext& context) {
  long notes = 0;
  for (const Voice& voice : context.trackVoices) {
    for (int i = 0; i < voice.size(); ++i) notes += voice.pitches[i] < RestPitch && voice.durations[i] >= 1;
  }
  return notes;
}

// Everything a Compose computes, up to the file's bytes; the disk write is left out.
void ComposeBenchmark(benchmark::State& state, const Composition& settings) {
  long notes = 0;
  for (auto _ : state) {
    Composition composition = settings;
    auto context = std::make_unique<ComposeContext>();
    Interruption host;
    if (!ComposeEvents(composition, *context, host)) {
      state.SkipWithError("Compose did not complete");
      return;
    }
    const Bytes file = MidiFileBytes(context->tempo, context->eventBuffers);
    benchmark::DoNotOptimize(file.data());
    notes = NoteEvents(*context);
  }
  state.counters["note_events"] = static_cast<double>(notes);
  state.counters["ns_per_note_event"] =
      benchmark::Counter(static_cast<double>(notes),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ComposeDefaults(benchmark::State& state) { ComposeBenchmark(state, NewComposition()); }

void ComposeFileBenchmark(benchmark::State& state, const std::string& name) {
  Composition composition = NewComposition();
  CancellingReporter reporter;
  const std::string path = std::string(TESSELLO_SOURCE_DIR) + "/bench/" + name;
  if (LoadComposition(composition, path, reporter) != 0) {
    state.SkipWithError(("cannot load " + path).c_str());
    return;
  }
  ComposeBenchmark(state, composition);
}

// bench/worst_case.cmp: a 101-letter structure string, fifteen general rows,
// twenty note strings transformed both ways, "repetition", every palette full,
// no length limit.
void BM_ComposeWorstCase(benchmark::State& state) { ComposeFileBenchmark(state, "worst_case.cmp"); }

// bench/huge.cmp: about 484,000 note-ons, a 4 MB file.
void BM_ComposeHuge(benchmark::State& state) { ComposeFileBenchmark(state, "huge.cmp"); }

BENCHMARK(BM_ComposeDefaults)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ComposeWorstCase)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ComposeHuge)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tessello

BENCHMARK_MAIN();
