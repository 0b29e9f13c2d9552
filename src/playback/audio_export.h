// Renders a MIDI file to an audio file (WAV, or FLAC by the file's
// extension) with the player's SoundFont, as fast as the machine allows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "playback/midi_song.h"

namespace tessello {

struct RenderOptions {
  std::string soundFont;  // empty: the saved choice, else the first one found
  double sampleRate = 44100.0;
  // Synthesizers rendering disjoint channel groups at once, each on its own
  // thread. More than one pays only with idle cores, costs each one the
  // reverb and chorus again, and changes the samples very slightly.
  int synthesizers = 1;
  // Called after each block with the fraction done; false cancels.
  std::function<bool(double)> progress;
};

struct RenderResult {
  bool ok = false;
  std::string message;  // why it failed or was cancelled
  double seconds = 0.0;  // length of the audio written
};

// Consumes interleaved stereo blocks; false stops the render.
using AudioSink = std::function<bool(const float* interleaved, int frames)>;

// Renders the song and then its release tail (at most 1.5 s) into the sink.
RenderResult RenderSong(const MidiSong& song, const RenderOptions& options, const AudioSink& sink);

// Why outPath cannot be written as audio (an unknown extension); empty when it can.
std::string AudioFormatProblem(const std::string& outPath);

// Writes 16-bit WAV or FLAC, chosen by the extension of outPath. A failed or
// cancelled export leaves no file behind (and an existing one untouched).
RenderResult ExportAudio(const std::string& midiPath, const std::string& outPath,
                         const RenderOptions& options = {});

// How the channels are shared out among `groups` synthesizers: one mask per group,
// balanced by the notes each channel plays. Groups left empty are dropped.
std::vector<uint16_t> SplitChannels(const MidiSong& song, int groups);

}  // namespace tessello
