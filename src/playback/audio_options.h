// What an audio export is asked to do and what it reports: plain types,
// shared by the audio library and the programs that load it.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessello {

struct RenderOptions {
  std::string soundFont;  // empty: the saved choice, else the first one found
  int sampleRate = 0;     // 44100, 48000 or 96000; 0: 48000 for Opus, else 44100
  // Synthesizers sharing the song by time, each on its own thread, so that
  // a render takes about half as long on two cores. A fixed number, not the
  // machine's cores: the same piece gives the same file everywhere. The sum
  // differs from one synthesizer's by far less than the 16-bit dither.
  int synthesizers = 2;
  // Everything on the calling thread, for a caller that already runs an
  // export per core (a batch): render threads would only contend with it.
  bool onCallerThread = false;
  std::string format;  // a name such as "wav24" (see audio_format.h); empty: by the extension
  // Without normalising, the render is written at the synthesizer's level.
  bool normalise = true;
  double loudness = -16.0;        // LUFS integrated
  double truePeakCeiling = -1.0;  // dBTP; the gain is the lower of the two
  // One file per sounding track in this folder (made when missing), all as
  // long as the mix and with its gain, so that they add up to it.
  std::string stemsFolder;
  std::string comment;  // the start of the files' comment tag, e.g. the seeds
  // Channels left out, as mute and solo leave them: no note of theirs sounds
  // in the mix and they get no stem.
  uint16_t silencedChannels = 0;
  // Called after each block with the fraction done; false cancels.
  std::function<bool(double)> progress;
  // Called with each unfinished file's name before it is made, so that a
  // program stopped by a signal can remove it.
  std::function<void(const std::string&)> partialFile;
};

struct RenderResult {
  bool ok = false;
  std::string message;   // why it failed or was cancelled
  double seconds = 0.0;  // length of the audio written
  // Of the audio as written (after the gain); -inf for silence.
  double loudness = -INFINITY;  // LUFS integrated
  double truePeak = -INFINITY;  // dBTP
  double gain = 0.0;            // dB applied to the render
  bool normalised = false;      // false when not asked, or for a silent piece
  bool peakBound = false;       // the true-peak ceiling, not the loudness target, set the gain
  std::vector<std::string> stems;  // the stem files written
};

}  // namespace tessello
