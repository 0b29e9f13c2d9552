// Renders a piece to a WAV file: our export with one and with two
// synthesizers, and FluidSynth's own command-line renderer on the same file
// and SoundFont. Counter "x_realtime": seconds of music per second of work.
//
// The piece is $TESSELLO_BENCH_MIDI when set (e.g. the default composition
// from `tessello-cli compose`), else a generated one of the same shape.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "playback/audio_export.h"
#include "playback/midi_song.h"
#include "playback/sound_font.h"

namespace tessello {
namespace {

namespace fs = std::filesystem;

void Quantity(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value);
  while (n--) out.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
}

// Fifteen instrument tracks and a drum track, 3 minutes 20 seconds at 120:
// phrases of eighths to half notes, with chords on the inner parts.
std::vector<uint8_t> GeneratedPiece() {
  std::vector<std::vector<uint8_t>> tracks(1);
  tracks[0] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  uint32_t state = 12345;
  auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
  const uint32_t endTick = 400 * 96;
  for (int channel = 0; channel < 16; ++channel) {
    std::vector<uint8_t> t;
    const bool drums = channel == 9;
    for (uint8_t b : {uint8_t(0x00), uint8_t(0xC0 | channel), uint8_t(drums ? 0 : channel * 8)}) t.push_back(b);
    for (uint8_t b : {uint8_t(0x00), uint8_t(0xB0 | channel), uint8_t(7), uint8_t(90)}) t.push_back(b);
    uint32_t tick = 0, pending = 0;
    while (tick < endTick) {
      static const uint32_t lengths[] = {48, 48, 96, 96, 192};
      const uint32_t length = drums ? 48 : lengths[next() % 5];
      const int voices = (!drums && channel % 3 == 1) ? 3 : 1;
      const int base = drums ? 35 + int(next() % 12) : 36 + (channel % 6) * 6 + int(next() % 12);
      for (int v = 0; v < voices; ++v) {
        Quantity(t, v == 0 ? pending : 0);
        for (uint8_t b : {uint8_t(0x90 | channel), uint8_t(base + 4 * v), uint8_t(70 + next() % 40)}) t.push_back(b);
      }
      for (int v = 0; v < voices; ++v) {
        Quantity(t, v == 0 ? length : 0);
        for (uint8_t b : {uint8_t(0x80 | channel), uint8_t(base + 4 * v), uint8_t(0)}) t.push_back(b);
      }
      pending = 0;
      tick += length;
    }
    tracks.push_back(std::move(t));
  }
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, uint8_t(tracks.size()), 0, 96};
  for (auto& t : tracks) {
    for (uint8_t b : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x2F), uint8_t(0x00)}) t.push_back(b);
    out.insert(out.end(), {'M', 'T', 'r', 'k', uint8_t(t.size() >> 24), uint8_t(t.size() >> 16),
                           uint8_t(t.size() >> 8), uint8_t(t.size())});
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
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
      const std::vector<uint8_t> bytes = GeneratedPiece();
      std::ofstream(p.midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    p.soundFont = FindSoundFont(LoadPlaybackSettings().soundFont).path;
    p.seconds = ReadMidiSongFile(p.midi).song.lengthMs / 1000.0;
    return p;
  }();
  return piece;
}

std::string OutPath() { return (fs::temp_directory_path() / "tessello_bench_out.wav").string(); }

void SetCounters(benchmark::State& state, double seconds) {
  state.counters["music_s"] = ThePiece().seconds;
  state.counters["x_realtime"] = benchmark::Counter(ThePiece().seconds * double(state.iterations()) / seconds);
}

void BM_ExportWav(benchmark::State& state) {
  const Piece& piece = ThePiece();
  RenderOptions options;
  options.soundFont = piece.soundFont;
  options.synthesizers = int(state.range(0));
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const RenderResult result = ExportAudio(piece.midi, OutPath(), options);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) state.SkipWithError(result.message.c_str());
  }
  SetCounters(state, total);
}
BENCHMARK(BM_ExportWav)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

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
