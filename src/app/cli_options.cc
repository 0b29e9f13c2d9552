/*
 * Parses tessello-cli's command line into a ParsedCommandLine and builds its help text.
 * ParseCommandLine first scans every argument before "--" for help or version, then picks the
 * command by the first word: ports, play, batch (or batch merge) or compose. Each command's loop
 * calls NextOption with that command's option table, which resolves short and long names, inline
 * values and "--"; the loop then stores the value and, once all arguments are read, checks the
 * rules that join options. The same tables feed AppendOptionHelp, so the help lists exactly the
 * options accepted. Any problem returns at once through Error.
 */
#include "app/cli_options.h"

#include <charconv>
#include <cstdio>

#include "model/numbers.h"

namespace tessello::cli {

namespace {

// from_chars must consume the whole text, so "-16dB" or " -16" fail; "-16" gives -16.0 and passes,
// "-80" parses but falls outside the range, and NaN fails both comparisons.
bool ParseLoudness(const std::string& text, double& loudness) {
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, loudness);
  // From the meter's absolute gate to full scale.
  return error == std::errc() && next == end && loudness >= -70.0 && loudness <= 0.0;
}

// The whole text must be a base-10 int of at least 1: "3" passes, while "0", "3x" and a value too
// large for int (result_out_of_range) fail.
bool ParseCount(const std::string& text, int& count) {
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, count);
  return error == std::errc() && next == end && count >= 1;
}

// --mute 3,7 and --solo 2: both may be given, and again, each adding tracks.
bool ReadMuteOption(const std::string& name, const std::string& value, TrackMute& mute, std::string& error) {
  // ReadTrackNumbers gives the tracks as a bit set, which is ORed into muted or soloed, so
  // repeating an option adds tracks rather than replacing them.
  std::uint32_t tracks = 0;
  if (!ReadTrackNumbers(value, tracks, error)) {
    // The reader's own message gets the option prefixed, e.g. "--mute: ...".
    error = "--" + name + ": " + error;
    return false;
  }
  (name == "mute" ? mute.muted : mute.soloed) |= tracks;
  return true;
}

// Every parse failure goes through here; main prints the message and exits with the usage status.
ParsedCommandLine Error(std::string message) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::Action::Error;
  parsed.error = std::move(message);
  return parsed;
}

// Matches --longName, or -shortName when the entry has one; an entry with an empty short name is
// skipped there, so "-" alone never matches it. The first match in table order wins.
const OptionEntry* FindOption(const std::string& name, const std::vector<OptionEntry>& entries = ComposeOptionTable()) {
  for (const OptionEntry& entry : entries) {
    if (name == std::string("--") + entry.longName) return &entry;
    if (*entry.shortName && name == std::string("-") + entry.shortName) return &entry;
  }
  return nullptr;
}

// One option of `arguments[i]` on: its long name and value, or an error.
// Arguments that are not options come back with an empty name.
struct ReadOption {
  // The long name without dashes, "--" for the separator itself, or empty for a plain argument.
  std::string name;
  std::string value;
  std::string error;
};

// --rate, --loudness or --no-normalise, read the same way for compose and batch;
// the problem in one line, empty when there is none.
std::string ReadAudioLevel(const ReadOption& option, int& sampleRate, double& loudness, bool& normalise) {
  // Only these three names are handled; any other name leaves the outputs untouched and returns no
  // problem.
  if (option.name == "rate") {
    // Exact string comparison, so "44100.0" or "+48000" are rejected before stoi sees them.
    if (option.value != "44100" && option.value != "48000" && option.value != "96000")
      return "--rate needs 44100, 48000 or 96000";
    // stoi cannot throw here: the text is one of the three values just checked.
    sampleRate = std::stoi(option.value);
  } else if (option.name == "loudness") {
    if (!ParseLoudness(option.value, loudness)) return "--loudness needs a number of LUFS from -70 to 0";
  } else if (option.name == "no-normalise") {
    normalise = false;
  }
  return {};
}

// i advances by one when the value is taken from the next argument, and the caller's loop then
// steps past it. Once "--" is seen, onlyFiles makes every later argument a plain one, even if it
// starts with "-".
ReadOption NextOption(const std::vector<std::string>& arguments, std::size_t& i, bool& onlyFiles,
                      const std::vector<OptionEntry>& entries) {
  std::string argument = arguments[i];
  // A lone "-" is not an option, so it reaches the caller as a plain argument.
  const bool isOption = !onlyFiles && argument.size() > 1 && argument[0] == '-';
  if (!isOption) return {"", argument, ""};
  if (argument == "--") {
    onlyFiles = true;
    return {"--", "", ""};
  }
  std::optional<std::string> inlineValue;
  // Only long options split at "=": "--rate=48000" becomes "--rate" with "48000", and
  // "--no-normalise=x" then fails below as taking no value.
  if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
    inlineValue = argument.substr(equals + 1);
    argument.resize(equals);
  } else if (!argument.starts_with("--") && argument.size() > 2) {
    // -j2 as getopt reads it: a short option's value may follow it at once.
    const OptionEntry* shortEntry = FindOption(argument.substr(0, 2), entries);
    // Only a short option that takes a value is split: "-j2" becomes "-j" and "2", while "-qx"
    // stays whole and is reported as unknown.
    if (shortEntry && *shortEntry->valueName) {
      inlineValue = argument.substr(2);
      argument.resize(2);
    }
  }
  const OptionEntry* entry = FindOption(argument, entries);
  // An option missing from this command's table stops parsing; the message shows it as typed,
  // without any "=value" part.
  if (!entry) return {"", "", "unknown option '" + argument + "'"};
  // The long name is returned, so "-o" and "--output" read the same in every caller.
  ReadOption read{entry->longName, "", ""};
  // An empty value name marks a flag.
  if (*entry->valueName) {
    if (inlineValue) {
      read.value = *inlineValue;
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken as the value even if it starts with "-": "-o -" gives "-" as
      // the output.
      read.value = arguments[++i];
    } else {
      read.error = argument + " needs a value (" + entry->valueName + ")";
    }
  } else if (inlineValue) {
    read.error = argument + " takes no value";
  }
  return read;
}

// arguments[0] is "batch"; "batch merge" switches to the merge table and fields, so its options
// start at index 2 instead of 1.
ParsedCommandLine ParseBatch(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  const bool merge = arguments.size() > 1 && arguments[1] == "merge";
  bool onlyFiles = false;
  std::string audioOption;  // one given that shapes the audio, for the check below
  for (std::size_t i = merge ? 2 : 1; i < arguments.size(); ++i) {
    // One table per mode, so batch-only options such as --seeds are unknown after "batch merge".
    const ReadOption option = NextOption(arguments, i, onlyFiles, merge ? MergeOptionTable() : BatchOptionTable());
    if (!option.error.empty()) return Error(option.error);
    if (option.name == "--") continue;
    if (merge) {
      MergeOptions& options = parsed.merge;
      if (option.name.empty()) options.inputs.push_back(option.value);
      else if (option.name == "output") options.outputPath = option.value;
      else if (option.name == "quiet") options.quiet = true;
      // Merge ignores every other name; continue skips the batch handling below.
      continue;
    }
    BatchOptions& options = parsed.batch;
    if (option.name.empty()) {
      options.inputPaths.push_back(option.value);
    } else if (option.name == "output") {
      options.folder = option.value;
    } else if (option.name == "seeds") {
      options.seeds = option.value;
    } else if (option.name == "seeds-file") {
      options.seedsFile = option.value;
    } else if (option.name == "jobs") {
      // ParseCount rejects anything below 1; the upper bound of 1024 is checked here.
      if (!ParseCount(option.value, options.jobs) || options.jobs > 1024)
        return Error("-j needs a whole number from 1 to 1024");
    } else if (option.name == "shard") {
      options.shard = option.value;
    } else if (option.name == "audio") {
      if (option.value.empty()) return Error("--audio needs a format name");
      options.audioFormat = option.value;
    } else if (option.name == "rate" || option.name == "loudness" || option.name == "no-normalise") {
      if (const std::string problem = ReadAudioLevel(option, options.sampleRate, options.loudness, options.normalise);
          !problem.empty())
        return Error(problem);
      // Keeps the last such option, so the check below can name it.
      audioOption = "--" + option.name;
    } else if (option.name == "quiet") {
      options.quiet = true;
    }
  }
  if (merge) {
    // Merge needs at least one input; none of the batch rules below apply to it.
    if (parsed.merge.inputs.empty()) return Error("batch merge needs manifests or the folders holding them");
    parsed.action = ParsedCommandLine::Action::Merge;
    return parsed;
  }
  const BatchOptions& options = parsed.batch;
  if (options.folder.empty()) return Error("no output folder given (-o DIR)");
  // An audio level without --audio fails naming the last one given, e.g. "--loudness needs --audio
  // FORMAT".
  if (!audioOption.empty() && options.audioFormat.empty()) return Error(audioOption + " needs --audio FORMAT");
  // Exactly one of --seeds and --seeds-file must be given: both fail here, neither on the next
  // line.
  if (options.seeds && !options.seedsFile.empty()) return Error("--seeds and --seeds-file cannot be used together");
  if (!options.seeds && options.seedsFile.empty()) return Error("no seeds given (--seeds C,M,F or --seeds-file FILE)");
  parsed.action = ParsedCommandLine::Action::Batch;
  return parsed;
}

// Each line holds two spaces, the names padded to 22 characters and a space, so the description
// starts at column 25 and is word-wrapped.
void AppendOptionHelp(std::string& text, const std::vector<OptionEntry>& entries) {
  for (const OptionEntry& entry : entries) {
    // Entries without a short name get four spaces in place of "-x, ", so the long names line up.
    std::string names = *entry.shortName ? std::string("-") + entry.shortName + ", " : "    ";
    names += std::string("--") + entry.longName;
    if (*entry.valueName) names += std::string(" ") + entry.valueName;
    char line[64];
    std::snprintf(line, sizeof line, "  %-22s ", names.c_str());
    text += line;
    // Wrapped at 78 columns under the description column.
    std::string word;
    const std::string help = entry.help;
    std::size_t column = 25;
    // i runs one past the end, so the last word is flushed by the same branch as a space.
    for (std::size_t i = 0; i <= help.size(); ++i) {
      if (i == help.size() || help[i] == ' ') {
        // A word that would pass column 78 starts a new line indented 25; at column 70 an 8-letter
        // word would reach 79, so it wraps.
        if (column + word.size() + 1 > 78) {
          text += "\n" + std::string(25, ' ');
          column = 25;
        } else if (column > 25) {
          text += ' ';
          ++column;
        }
        text += word;
        column += word.size();
        word.clear();
      } else {
        word += help[i];
      }
    }
    text += "\n";
  }
}

// Reads play's single input file and its output choice; --mute and --solo accumulate into one
// TrackMute.
ParsedCommandLine ParsePlay(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  PlayOptions& options = parsed.play;
  bool onlyFiles = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const ReadOption option = NextOption(arguments, i, onlyFiles, PlayOptionTable());
    if (!option.error.empty()) return Error(option.error);
    if (option.name == "--") continue;
    if (option.name.empty()) {
      // A second plain argument is an error rather than replacing the first.
      if (!options.inputPath.empty()) return Error("more than one file to play given");
      options.inputPath = option.value;
    } else if (option.name == "port") {
      if (option.value.empty()) return Error("--port needs a port name");
      options.port = option.value;
    } else if (option.name == "jack") {
      options.jack = true;
    } else if (option.name == "mute" || option.name == "solo") {
      std::string error;
      if (!ReadMuteOption(option.name, option.value, options.mute, error)) return Error(error);
    } else if (option.name == "jack-audio") {
      options.jackAudio = true;
    }
  }
  // Each chosen output counts as 0 or 1; more than one is an error, while none is allowed.
  if (int(options.jack) + int(options.jackAudio) + int(!options.port.empty()) > 1)
    return Error("--port, --jack and --jack-audio name different outputs: give one");
  parsed.action = ParsedCommandLine::Action::Play;
  return parsed;
}

}  // namespace

// Built once on first call and returned by reference. Each entry is short name, long name, value
// name (empty for a flag) and help; without TESSELLO_HAVE_PLAYBACK the audio options are absent,
// so they parse as unknown.
const std::vector<OptionEntry>& BatchOptionTable() {
  static const std::vector<OptionEntry> entries = {
      {"o", "output", "DIR", "the folder of the pieces and of manifest.jsonl (required); a folder per thousand "
                             "pieces, each file named by its source and seeds"},
      {"", "seeds", "C,M,F", "each of C, M and F a number, a range A-B or a list of them joined by +: "
                             "1-10000,1,1 or 1+5+9-12,1-3,7"},
      {"", "seeds-file", "FILE", "one C,M,F per line, in place of --seeds"},
      {"j", "jobs", "N", "compose on N threads (default: one per core)"},
      {"", "shard", "K/N", "compose only the K-th of N parts of the work list (every N-th piece), recorded in "
                           "manifest-K-of-N.jsonl"},
#ifdef TESSELLO_HAVE_PLAYBACK
      {"", "audio", "FORMAT", "also render each piece to audio beside its MIDI file, as compose --wav does, "
                              "its loudness and true peak recorded in the manifest: wav16, wav24, wav32f, flac16, "
                              "flac24, vorbis, opus, mp3"},
      {"", "rate", "HZ", "the sample rate: 44100 (48000 for Opus), 48000 or 96000"},
      {"", "loudness", "LUFS", "the integrated loudness to bring the audio to (-16); the gain stops "
                               "where the true peak reaches -1 dBTP"},
      {"", "no-normalise", "", "write the render at the synthesizer's own level"},
#endif
      {"q", "quiet", "", "print nothing but errors"},
  };
  return entries;
}

// Merge accepts only its output file and quiet; every plain argument is an input.
const std::vector<OptionEntry>& MergeOptionTable() {
  static const std::vector<OptionEntry> entries = {
      {"o", "output", "OUT.jsonl", "write the joined manifest, sorted by piece"},
      {"q", "quiet", "", "print nothing but errors"},
  };
  return entries;
}

// None of play's options has a short name, so only the long forms are accepted.
const std::vector<OptionEntry>& PlayOptionTable() {
  static const std::vector<OptionEntry> entries = {
      {"", "port", "NAME", "play to this MIDI port: an ALSA client:port or client name, or a JACK port's full "
                           "name, as 'tessello-cli ports' lists them"},
      {"", "jack", "", "play to the program's own JACK MIDI port tessello:tessello, for you to connect"},
      {"", "jack-audio", "", "play with the internal synthesizer through JACK audio (client tessello, connected to "
                             "the system's playback ports); without a JACK server, through the default audio driver"},
      {"", "mute", "N,N...", "play no note of these tracks (numbers 1-16, as the Orchestration tab numbers "
                             "them); tracks sharing a channel are silenced together"},
      {"", "solo", "N,N...", "play only these tracks (a muted one stays silent)"},
  };
  return entries;
}

// Help and version are listed so that they appear in the help text; ParseCommandLine answers them
// before this table is consulted, and the compose loop has no branch for them.
const std::vector<OptionEntry>& ComposeOptionTable() {
  static const std::vector<OptionEntry> entries = {
      {"o", "output", "OUT.mid", "the MIDI file to write (required); - writes it to standard output"},
      {"", "save", "OUT.cmp", "also save the settings as composed (automatic choices included) with the "
                              "companion OUT.mid copy"},
      {"", "seeds", "C,M,F", "the coarse, medium and fine seeds; any numbers (outside 1-32767 they are "
                             "reduced as the window reduces them)"},
#ifdef TESSELLO_HAVE_PLAYBACK
      {"", "wav", "OUT.wav", "also render the piece to audio with the player's SoundFont, brought to "
                             "-16 LUFS with its true peak at most -1 dBTP; the type by the extension: "
                             ".wav, .flac, .ogg, .opus, .mp3"},
      {"", "format", "NAME", "the audio format: wav16, wav24, wav32f, flac16, flac24, vorbis, opus, mp3"},
      {"", "rate", "HZ", "the sample rate: 44100 (48000 for Opus), 48000 or 96000"},
      {"", "loudness", "LUFS", "the integrated loudness to bring the audio to (-16); the gain stops "
                               "where the true peak reaches -1 dBTP"},
      {"", "no-normalise", "", "write the render at the synthesizer's own level"},
      {"", "stems", "FOLDER", "also write one file per sounding track into FOLDER (03-Piano.wav ...), "
                              "as long as the mix and with its gain, so that they add up to it"},
      {"", "mute", "N,N...", "leave these tracks (1-16) out of the audio and the stems; the MIDI file "
                             "keeps every track"},
      {"", "solo", "N,N...", "only these tracks sound in the audio and have stems (a muted one stays "
                             "silent)"},
#endif
      {"", "count", "N", "compose N pieces, raising the coarse seed by one after each (32767 is followed by "
                         "0); each file carries its seed padded to five digits: OUT-00017.mid"},
      {"q", "quiet", "", "print nothing but errors"},
      {"h", "help", "", "this text"},
      {"", "version", "", "the version"},
  };
  return entries;
}

namespace {

// The fixed text surrounds the generated option list; the audio paragraph appears only in builds
// with TESSELLO_HAVE_PLAYBACK.
std::string ComposeUsage() {
  std::string text =
      "usage: tessello-cli compose [IN.cmp] -o OUT.mid [options]\n"
      "\n"
      "Composes a piece as the Compose command of the window does and writes it\n"
      "as a Standard MIDI File. Without IN.cmp the settings of a new composition\n"
      "are used. Standard output lists each file written, one per line.\n"
      "\n"
      "options (--name=value works as well as --name value):\n";
  AppendOptionHelp(text, ComposeOptionTable());
  text +=
      "\n"
      "Nothing is written when two of the files named are one file (the input,\n"
      "-o, --save and its MIDI copy, --wav), when an output is a folder or an\n"
      "audio type cannot be written. Names are used exactly as typed. Ctrl+C\n"
      "leaves the earlier files as they were.\n"
#ifdef TESSELLO_HAVE_PLAYBACK
      "\n"
      "Audio: the loudness and true peak written are reported on standard error\n"
      "and kept in the file's comment tag with the seeds. MP3 needs a libsndfile\n"
      "that writes it (Debian 12's does).\n"
#endif
      "\n"
      "exit status: 0 done, 1 a file could not be written (the message says why),\n"
      "2 a bad command line or composition file (reported as file:line: description),\n"
      "130 or 143 stopped by Ctrl+C or kill\n";
  return text;
}

// Covers both batch and batch merge, each followed by its own option list.
std::string BatchUsage() {
  std::string text =
      "usage: tessello-cli batch [IN.cmp...] -o DIR (--seeds C,M,F | --seeds-file FILE) [options]\n"
      "\n"
      "Composes a piece for every source and seed triple into DIR, recording each\n"
      "in DIR/manifest.jsonl as it is written. Started again with the same\n"
      "arguments, it checks the pieces listed and composes only the rest.\n"
      "\n";
  AppendOptionHelp(text, BatchOptionTable());
  text +=
      "\n"
      "exit status: 0 done, 1 a file could not be written (the pieces written stay\n"
      "listed: the same command goes on from there), 2 a bad command line,\n"
      "composition file or seed list, or a manifest written with other arguments,\n"
      "130 or 143 stopped by Ctrl+C or kill\n"
      "\n"
      "usage: tessello-cli batch merge [-o OUT.jsonl] DIR|MANIFEST...\n"
      "\n"
      "Joins the manifests of a sharded run, checks that every piece is there\n"
      "once, and reports the totals (exit status 1 when a piece is missing or doubled).\n"
      "\n";
  AppendOptionHelp(text, MergeOptionTable());
  return text;
}

// One text serves both ports and play.
std::string PlayUsage() {
  std::string text =
      "usage: tessello-cli ports\n"
      "       tessello-cli play [IN.cmp | IN.mid] [--port NAME | --jack | --jack-audio] [--mute N,N] [--solo N,N]\n"
      "\n"
      "ports lists the MIDI outputs a piece can be played to: ALSA sequencer\n"
      "ports as client:port and JACK MIDI ports by their full names. play\n"
      "composes IN.cmp (or a new composition) first, or reads IN.mid, and plays\n"
      "it to the end or until Ctrl+C, which silences every channel first.\n"
      "Without --port or --jack the internal synthesizer plays it, on the default\n"
      "audio driver or with --jack-audio on JACK.\n"
      "\n";
  AppendOptionHelp(text, PlayOptionTable());
  text +=
      "\n"
      "exit status of play: 0 done, 1 the piece or the output could not be\n"
      "opened (no JACK server, no sequencer), 2 a bad command line or an\n"
      "unknown port (the ports are listed), 130 stopped by Ctrl+C\n";
  return text;
}


}  // namespace

// Any command other than those named, including an empty one, gives all three texts joined by
// blank lines.
std::string UsageText(const std::string& command) {
  if (command == "compose") return ComposeUsage();
  if (command == "batch") return BatchUsage();
  if (command == "play" || command == "ports") return PlayUsage();
  return ComposeUsage() + "\n" + BatchUsage() + "\n" + PlayUsage();
}

// Inserts "-tag" before the extension: WithSeed("out/piece.mid", "17") gives
// "out/piece-00017.mid". Whole numbers from 0 to 99999 are padded to five digits; any other seed
// text is used as typed.
std::string WithSeed(const std::string& path, const std::string& seed) {
  std::string tag = seed;
  const double value = NumericValue(seed);
  // The range is tested before the cast, so the cast only sees values that fit in int, and the
  // comparison rejects fractions such as 17.5.
  if (IsNumberText(seed) && value >= 0 && value <= 99999 && value == static_cast<int>(value)) {
    char padded[8];
    std::snprintf(padded, sizeof padded, "%05d", static_cast<int>(value));
    tag = padded;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot counts as an extension only after the last slash and not directly after it:
  // "dir.v2/piece" becomes "dir.v2/piece-00017", and "a/.mid" becomes "a/.mid-00017".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  if (!hasExtension) return path + "-" + tag;
  return path.substr(0, dot) + "-" + tag + path.substr(dot);
}

// Help and version are looked for anywhere before "--", so "compose -o x.mid --help" prints
// compose's help instead of composing.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") {
      parsed.action = ParsedCommandLine::Action::Help;
      // The topic is the first argument unless that is the help flag itself: "batch -h" gives
      // batch's help, "--help" alone gives every text.
      if (!arguments.empty() && arguments[0] != argument) parsed.helpTopic = arguments[0];
      return parsed;
    }
    if (argument == "--version") {
      parsed.action = ParsedCommandLine::Action::Version;
      return parsed;
    }
  }
  if (arguments.empty()) return Error("no command given");
  if (arguments[0] == "ports") {
    // "ports" takes nothing after it, not even an option.
    if (arguments.size() > 1) return Error("ports takes no arguments");
    parsed.action = ParsedCommandLine::Action::Ports;
    return parsed;
  }
  if (arguments[0] == "play") return ParsePlay(arguments);
  if (arguments[0] == "batch") return ParseBatch(arguments);
  if (arguments[0] != "compose") return Error("unknown command '" + arguments[0] + "'");

  ComposeOptions& options = parsed.compose;
  bool onlyFiles = false;
  std::string audioOption;  // one given that shapes the audio, for the check below
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const ReadOption option = NextOption(arguments, i, onlyFiles, ComposeOptionTable());
    if (!option.error.empty()) return Error(option.error);
    if (option.name == "--") continue;
    // A plain argument is the input composition; only one is allowed.
    if (option.name.empty()) {
      if (!options.inputPath.empty()) return Error("more than one composition file given");
      options.inputPath = option.value;
      continue;
    }
    const std::string& name = option.name;
    const std::string& value = option.value;
    if (name == "output") {
      options.outputPath = value;
    } else if (name == "save") {
      options.savePath = value;
    } else if (name == "wav") {
      options.audioPath = value;
    } else if (name == "format") {
      options.audioFormat = value;
      audioOption = "--format";
    } else if (name == "rate" || name == "loudness" || name == "no-normalise") {
      if (const std::string problem = ReadAudioLevel(option, options.sampleRate, options.loudness, options.normalise);
          !problem.empty())
        return Error(problem);
      audioOption = "--" + name;
    } else if (name == "stems") {
      options.stemsFolder = value;
      audioOption = "--stems";
    } else if (name == "mute" || name == "solo") {
      std::string error;
      if (!ReadMuteOption(name, value, options.mute, error)) return Error(error);
      audioOption = "--" + name;
    } else if (name == "seeds") {
      // Only the comma count is checked here: "1,2,3" and "a,b,c" both pass, "1,2" fails.
      int commas = 0;
      for (char c : value) commas += c == ',';
      if (commas != 2) return Error("--seeds needs three values C,M,F");
      options.seeds = value;
    } else if (name == "count") {
      if (!ParseCount(value, options.count)) return Error("--count needs a whole number of 1 or more");
      // countGiven records that --count appeared, even as "--count 1", for the standard-output
      // check below.
      options.countGiven = true;
    } else if (name == "quiet") {
      options.quiet = true;
    }
  }
  if (options.outputPath.empty()) return Error("no output file given (-o OUT.mid)");
  // Every option that shapes the audio needs --wav; "--stems S" alone fails with "--stems needs
  // --wav OUT.wav".
  if (!audioOption.empty() && options.audioPath.empty()) return Error(audioOption + " needs --wav OUT.wav");
  // "-o -" writes to standard output, which takes one piece, so any --count is refused.
  if (options.outputPath == "-" && options.countGiven) return Error("-o - writes one piece: it cannot take --count");
  parsed.action = ParsedCommandLine::Action::Compose;
  return parsed;
}

}  // namespace tessello::cli
