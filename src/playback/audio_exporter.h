// The audio export as the programs see it: a small interface served by
// libtessello_audio.so, which alone links FluidSynth, libsndfile and
// libebur128. The library is opened on first use, so that a program that
// only composes never maps them.
#pragma once

#include <string>

#include "playback/audio_options.h"

namespace tessello {

class AudioExporter {
 public:
  virtual ~AudioExporter() = default;
  // Why outPath cannot be written in this format and rate, asked of this
  // system's libsndfile too; empty when it can.
  virtual std::string FormatProblem(const std::string& outPath, const std::string& format, int sampleRate) = 0;
  virtual RenderResult Export(const std::string& midiPath, const std::string& outPath,
                              const RenderOptions& options) = 0;
};

// Raised whenever the interface or the option types change: a library built
// from other sources is refused rather than misread.
inline constexpr int kAudioExporterVersion = 1;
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
