#include "app/cli_options.h"

#include <charconv>
#include <cstdio>

#include "model/numbers.h"

namespace tessello::cli {

namespace {

bool ParseLoudness(const std::string& text, double& loudness) {
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, loudness);
  // From the meter's absolute gate to full scale.
  return error == std::errc() && next == end && loudness >= -70.0 && loudness <= 0.0;
}

bool ParseCount(const std::string& text, int& count) {
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, count);
  return error == std::errc() && next == end && count >= 1;
}

ParsedCommandLine Error(std::string message) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::Action::Error;
  parsed.error = std::move(message);
  return parsed;
}

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : ComposeOptionSpecs()) {
    if (name == std::string("--") + spec.longName) return &spec;
    if (*spec.shortName && name == std::string("-") + spec.shortName) return &spec;
  }
  return nullptr;
}

}  // namespace

const std::vector<OptionSpec>& ComposeOptionSpecs() {
  static const std::vector<OptionSpec> specs = {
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
#endif
      {"", "count", "N", "compose N pieces, raising the coarse seed by one after each (32767 is followed by "
                         "0); each file carries its seed padded to five digits: OUT-00017.mid"},
      {"q", "quiet", "", "print nothing but errors"},
      {"h", "help", "", "this text"},
      {"", "version", "", "the version"},
  };
  return specs;
}

std::string UsageText() {
  std::string text =
      "usage: tessello-cli compose [IN.cmp] -o OUT.mid [options]\n"
      "\n"
      "Composes a piece as the Compose command of the window does and writes it\n"
      "as a Standard MIDI File. Without IN.cmp the settings of a new composition\n"
      "are used. Standard output lists each file written, one per line.\n"
      "\n"
      "options (--name=value works as well as --name value):\n";
  for (const OptionSpec& spec : ComposeOptionSpecs()) {
    std::string names = *spec.shortName ? std::string("-") + spec.shortName + ", " : "    ";
    names += std::string("--") + spec.longName;
    if (*spec.valueName) names += std::string(" ") + spec.valueName;
    char line[64];
    std::snprintf(line, sizeof line, "  %-22s ", names.c_str());
    text += line;
    // Wrapped at 78 columns under the description column.
    std::string word, current;
    const std::string help = spec.help;
    std::size_t column = 25;
    for (std::size_t i = 0; i <= help.size(); ++i) {
      if (i == help.size() || help[i] == ' ') {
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

std::string WithSeed(const std::string& path, const std::string& seed) {
  std::string tag = seed;
  const double value = NumericValue(seed);
  if (IsNumberText(seed) && value >= 0 && value <= 99999 && value == static_cast<int>(value)) {
    char padded[8];
    std::snprintf(padded, sizeof padded, "%05d", static_cast<int>(value));
    tag = padded;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  if (!hasExtension) return path + "-" + tag;
  return path.substr(0, dot) + "-" + tag + path.substr(dot);
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") {
      parsed.action = ParsedCommandLine::Action::Help;
      return parsed;
    }
    if (argument == "--version") {
      parsed.action = ParsedCommandLine::Action::Version;
      return parsed;
    }
  }
  if (arguments.empty()) return Error("no command given");
  if (arguments[0] != "compose") return Error("unknown command '" + arguments[0] + "'");

  ComposeOptions& options = parsed.compose;
  bool onlyFiles = false;
  std::string audioOption;  // one given that shapes the audio, for the check below
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    const bool isOption = !onlyFiles && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
      if (!options.inputPath.empty()) return Error("more than one composition file given");
      options.inputPath = argument;
      continue;
    }
    if (argument == "--") {
      onlyFiles = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
      inlineValue = argument.substr(equals + 1);
      argument.resize(equals);
    }
    const OptionSpec* spec = FindOption(argument);
    if (!spec) return Error("unknown option '" + argument + "'");
    const std::string name = spec->longName;
    std::string value;
    if (*spec->valueName) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        return Error(argument + " needs a value (" + spec->valueName + ")");
      }
    } else if (inlineValue) {
      return Error(argument + " takes no value");
    }

    if (name == "output") {
      options.outputPath = value;
    } else if (name == "save") {
      options.savePath = value;
    } else if (name == "wav") {
      options.audioPath = value;
    } else if (name == "format") {
      options.audioFormat = value;
      audioOption = "--format";
    } else if (name == "rate") {
      if (value != "44100" && value != "48000" && value != "96000")
        return Error("--rate needs 44100, 48000 or 96000");
      options.sampleRate = std::stoi(value);
      audioOption = "--rate";
    } else if (name == "loudness") {
      if (!ParseLoudness(value, options.loudness)) return Error("--loudness needs a number of LUFS from -70 to 0");
      audioOption = "--loudness";
    } else if (name == "no-normalise") {
      options.normalise = false;
      audioOption = "--no-normalise";
    } else if (name == "stems") {
      options.stemsFolder = value;
      audioOption = "--stems";
    } else if (name == "seeds") {
      int commas = 0;
      for (char c : value) commas += c == ',';
      if (commas != 2) return Error("--seeds needs three values C,M,F");
      options.seeds = value;
    } else if (name == "count") {
      if (!ParseCount(value, options.count)) return Error("--count needs a whole number of 1 or more");
      options.countGiven = true;
    } else if (name == "quiet") {
      options.quiet = true;
    }
  }
  if (options.outputPath.empty()) return Error("no output file given (-o OUT.mid)");
  if (!audioOption.empty() && options.audioPath.empty()) return Error(audioOption + " needs --wav OUT.wav");
  if (options.outputPath == "-" && options.countGiven) return Error("-o - writes one piece: it cannot take --count");
  parsed.action = ParsedCommandLine::Action::Compose;
  return parsed;
}

}  // namespace tessello::cli
