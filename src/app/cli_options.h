// The command line of tessello-cli: one table of options, from which the
// parser, --help and the completion script's list are all made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/track_mute.h"

namespace tessello::cli {

struct ComposeOptions {
  std::string inputPath;  // a composition file; empty: the defaults of a new composition
  std::string outputPath;             // "-": standard output
  std::string savePath;               // empty: nothing saved
  std::string audioPath;              // empty: no audio; the type by the extension or audioFormat
  std::string audioFormat;            // --format; empty: by the extension
  int sampleRate = 0;                 // --rate; 0: the format's own
  double loudness = -16.0;            // --loudness, LUFS
  bool normalise = true;              // false with --no-normalise
  std::string stemsFolder;            // --stems; empty: none
  TrackMute mute;                     // --mute, --solo: the audio only, never the MIDI
  std::optional<std::string> seeds;  // "C,M,F"
  int count = 1;
  bool countGiven = false;
  bool quiet = false;
};

struct PlayOptions {
  std::string inputPath;  // .cmp (composed first), .mid, or empty: a new composition
  std::string port;       // empty: the internal synthesizer unless jack
  bool jack = false;      // the program's own JACK MIDI port, connected by the user
  TrackMute mute;         // --mute, --solo
  bool jackAudio = false;  // the internal synthesizer through JACK audio
};

struct BatchOptions {
  std::vector<std::string> inputPaths;  // composition files; none: the defaults
  std::string folder;                   // -o DIR
  std::optional<std::string> seeds;     // "C,M,F" with ranges and lists
  std::string seedsFile;
  std::string shard;  // "K/N"; empty: the whole work list
  int jobs = 0;       // 0: one per core
  std::string audioFormat;  // --audio; empty: MIDI only
  int sampleRate = 0;       // --rate; 0: the format's own
  double loudness = -16.0;  // --loudness, LUFS
  bool normalise = true;    // false with --no-normalise
  bool quiet = false;
};

// batch merge: manifests (or folders holding them) joined into one.
struct MergeOptions {
  std::vector<std::string> inputs;
  std::string outputPath;  // empty: only the report
  bool quiet = false;
};

struct OptionEntry {
  const char* shortName;  // "" when there is none
  const char* longName;
  const char* valueName;  // "" for a flag
  const char* help;
};

// Every option of `compose`, in the order --help lists them.
const std::vector<OptionEntry>& ComposeOptionTable();
// Every option of `play`.
const std::vector<OptionEntry>& PlayOptionTable();

// The options of `batch` and of `batch merge`.
const std::vector<OptionEntry>& BatchOptionTable();
const std::vector<OptionEntry>& MergeOptionTable();

struct ParsedCommandLine {
  enum class Action { Compose, Batch, Merge, Ports, Play, Help, Version, Error } action = Action::Error;
  ComposeOptions compose;
  BatchOptions batch;
  MergeOptions merge;
  PlayOptions play;
  std::string error;      // for Action::Error: one line naming the problem
  std::string helpTopic;  // for Action::Help: the command it was asked of, if any
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage of one command (compose, batch, play or ports), or of all.
std::string UsageText(const std::string& command = "");

// How --count names its files: the seed padded to five digits when it is a
// whole number from 0 to 99999, so that a listing sorts them as numbers.
std::string WithSeed(const std::string& path, const std::string& seed);

}  // namespace tessello::cli
