// Renders a MIDI file to an audio file with the player's SoundFont, as fast
// as the machine allows: loudness measured while rendering, the gain applied
// while writing, optionally one file per sounding track beside the mix.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "playback/audio_format.h"
#include "playback/audio_options.h"
#include "playback/midi_song.h"

namespace tessello {

// Consumes interleaved stereo blocks; false stops the render.
using AudioSink = std::function<bool(const float* interleaved, int frames)>;

// Renders the song and then its release tail (at most 1.5 s) into the sink.
RenderResult RenderSong(const MidiSong& song, const RenderOptions& options, const AudioSink& sink);

// Writes the format asked for (see RenderOptions::format), else the one the
// extension of outPath names. A failed or cancelled export leaves no file
// behind (and existing ones untouched).
RenderResult ExportAudio(const std::string& midiPath, const std::string& outPath,
                         const RenderOptions& options = {});

// AudioFormatProblem, and whether this system's libsndfile can encode it.
std::string WritableFormatProblem(const std::string& outPath, const std::string& format, int sampleRate);

// Where each of `parts` synthesizers' share of the song starts, in frames:
// the first at 0, the others on boundaries of the render's blocks, placed so
// that each costs about as much to render. Each plays the notes that start
// in its share, to their end. Fewer parts when there are too few notes.
std::vector<int64_t> SplitByTime(const MidiSong& song, int parts, double sampleRate);

// One file per sounding channel, named by its tracks' numbers and the
// channel's first instrument: "03-Piano", "10-Drums", "04+06-Violin".
struct Stem {
  uint16_t channels = 0;
  std::string name;
};
std::vector<Stem> PlanStems(const MidiSong& song);

}  // namespace tessello
