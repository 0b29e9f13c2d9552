// Renders a piece to a WAV file: our export (normalised: rendered to a float
// file, measured, then written with the gain) with one and with two
// synthesizers sharing the song by time (two: the default) and with a file
// per track; the render alone, as a cost
// floor; and FluidSynth's own command-line renderer on the same file and
// SoundFont. Counter "x_realtime": seconds of music per second of work.
// CPU times are the whole process's (every synthesizer thread counts).
//
// The piece is $TESSELLO_BENCH_MIDI when set (any MIDI file), else the
// default composition.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "midi/midi_writer.h"
#include "model/settings.h"
#include "playback/audio_export.h"
#include "playback/midi_song.h"
#include "playback/sound_font.h"

namespace tessello {
namespace {

namespace fs = std::filesystem;

// The default piece, composed exactly as `tessello-cli compose` would.
std::vector<uint8_t> DefaultPiece() {
  Composition composition = NewComposition();
  ComposeContext context;
  Interruption host;
  ComposeEvents(composition, context, host);
  return MidiFileBytes(context.tempo, context.eventBuffers);
}

struct Piece {
  std::string midi;
  std::string soundFont;
  double seconds = 0.0;
};

const Piece& ThePiece() {
  static const Piece piece = [] {
    Piece p;
    if (const char* chosen = std::getenv("TESSELLO_BENCH_MIDI"); chosen && *chosen) {
      p.midi = chosen;
    } else {
      p.midi = (fs::temp_directory_path() / "tessello_bench_piece.mid").string();
      const std::vector<uint8_t> bytes = DefaultPiece();
      std::ofstream(p.midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    p.soundFont = FindSoundFont(LoadPlaybackSettings().soundFont).path;
    p.seconds = ReadMidiSongFile(p.midi).song.lengthMs / 1000.0;
    return p;
  }();
  return piece;
}

std::string OutPath() { return (fs::temp_directory_path() / "tessello_bench_out.wav").string(); }
std::string StemsPath() { return (fs::temp_directory_path() / "tessello_bench_stems").string(); }

void SetCounters(benchmark::State& state, double seconds) {
  state.counters["music_s"] = ThePiece().seconds;
  state.counters["x_realtime"] = benchmark::Counter(ThePiece().seconds * double(state.iterations()) / seconds);
}

void Export(benchmark::State& state, RenderOptions options) {
  const Piece& piece = ThePiece();
  options.soundFont = piece.soundFont;
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const RenderResult result = ExportAudio(piece.midi, OutPath(), options);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) state.SkipWithError(result.message.c_str());
  }
  SetCounters(state, total);
}

void BM_ExportWav(benchmark::State& state) {
  RenderOptions options;
  options.synthesizers = int(state.range(0));
  Export(state, options);
}
BENCHMARK(BM_ExportWav)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_ExportWavWithStems(benchmark::State& state) {
  RenderOptions options;
  options.stemsFolder = StemsPath();
  Export(state, options);
  std::error_code error;
  fs::remove_all(StemsPath(), error);
}
BENCHMARK(BM_ExportWavWithStems)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The synthesizer alone, into nothing: what a second render would cost.
void BM_RenderOnly(benchmark::State& state) {
  const Piece& piece = ThePiece();
  const SongReadResult read = ReadMidiSongFile(piece.midi);
  RenderOptions options;
  options.soundFont = piece.soundFont;
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const RenderResult result = RenderSong(read.song, options, [](const float* samples, int frames) {
      benchmark::DoNotOptimize(samples[2 * frames - 1]);
      return true;
    });
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) state.SkipWithError(result.message.c_str());
  }
  SetCounters(state, total);
}
BENCHMARK(BM_RenderOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_FluidsynthCommandLine(benchmark::State& state) {
  const Piece& piece = ThePiece();
  const std::string command =
      "fluidsynth -ni -F '" + OutPath() + "' '" + piece.soundFont + "' '" + piece.midi + "' >/dev/null 2>&1";
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("fluidsynth failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  SetCounters(state, total);
}
BENCHMARK(BM_FluidsynthCommandLine)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessello

BENCHMARK_MAIN();
