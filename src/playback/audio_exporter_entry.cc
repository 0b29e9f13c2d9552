// The entry point of libtessello_audio.so.
#include "playback/audio_export.h"
#include "playback/audio_exporter.h"

namespace tessello {
namespace {

// Forwards each interface call to a free function of the library; only TrackChannels does work of
// its own, reading the MIDI file itself.
class LibraryExporter final : public AudioExporter {
 public:
  std::string FormatProblem(const std::string& outPath, const std::string& format, int sampleRate) override {
    return WritableFormatProblem(outPath, format, sampleRate);
  }
  RenderResult Export(const std::string& midiPath, const std::string& outPath,
                      const RenderOptions& options) override {
    return ExportAudio(midiPath, outPath, options);
  }
  void PrintMidiOutputs(std::ostream& out, std::ostream& notes) override { tessello::PrintMidiOutputs(out, notes); }
  PlayEnd PlayMidiFile(const std::string& path, PlayTarget target, const std::string& port,
                       uint16_t silencedChannels, const std::function<bool()>& stop, std::ostream& err) override {
    return tessello::PlayMidiFile(path, target, port, silencedChannels, stop, err);
  }
  std::string TrackChannels(const std::string& midiPath, std::array<uint16_t, 16>& channels) override {
    // When the read fails, channels keeps whatever the caller passed in; the result is empty on
    // success and otherwise names the file before the reason.
    const SongReadResult read = ReadMidiSongFile(midiPath);
    if (read.ok) channels = ChannelsByTrackNumber(read.song);
    return read.ok ? std::string() : midiPath + ": " + read.reason;
  }
};

}  // namespace
}  // namespace tessello

extern "C" __attribute__((visibility("default"))) tessello::AudioExporter* tessello_audio_exporter(int version) {
  // One function-local static serves every caller; a caller built for another
  // kAudioExporterVersion gets null instead of an object whose layout may not match its own.
  static tessello::LibraryExporter exporter;
  return version == tessello::kAudioExporterVersion ? &exporter : nullptr;
}
