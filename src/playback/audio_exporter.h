// The audio export and the sound commands as the programs see them: a small
// interface served by libtessello_audio.so, which alone links FluidSynth,
// libsndfile, libebur128, JACK and ALSA. The library is opened on first use,
// so that a program that only composes never maps them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "playback/audio_options.h"
#include "playback/sound_commands.h"

namespace tessello {

class AudioExporter {
 public:
  virtual ~AudioExporter() = default;
  // Why outPath cannot be written in this format and rate, asked of this
  // system's libsndfile too; empty when it can.
  virtual std::string FormatProblem(const std::string& outPath, const std::string& format, int sampleRate) = 0;
  virtual RenderResult Export(const std::string& midiPath, const std::string& outPath,
                              const RenderOptions& options) = 0;
  // tessello-cli ports and play (sound_commands.h).
  virtual void PrintMidiOutputs(std::ostream& out, std::ostream& notes) = 0;
  virtual PlayEnd PlayMidiFile(const std::string& path, PlayTarget target, const std::string& port,
                               uint16_t silencedChannels, const std::function<bool()>& stop,
                               std::ostream& err) = 0;
  // The channels each numbered track of a MIDI file sounds on (TrackChannels).
  virtual std::string TrackChannels(const std::string& midiPath, std::array<uint16_t, 16>& channels) = 0;
};

// Raised whenever the interface or the option types change: a library built
// from other sources is refused rather than misread.
inline constexpr int kAudioExporterVersion = 5;
// The library's one exported symbol:
//   extern "C" AudioExporter* tessello_audio_exporter(int version);
// null for a version it was not built with.
inline constexpr const char* kAudioExporterSymbol = "tessello_audio_exporter";
inline constexpr const char* kAudioLibraryName = "libtessello_audio.so";

// Opens the library once, found beside the program in the build folder or
// in its private library folder when installed; null with the reason when
// it cannot be had.
AudioExporter* LoadAudioExporter(std::string& reason);

}  // namespace tessello
