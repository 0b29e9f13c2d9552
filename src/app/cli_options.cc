#include "app/cli_options.h"

#include <charconv>

namespace tessello::cli {

namespace {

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

}  // namespace

std::string UsageText() {
  return "usage: tessello-cli compose [IN.cmp] -o OUT.mid [options]\n"
         "\n"
         "Composes a piece as the Compose command of the window does and writes it\n"
         "as a Standard MIDI File. Without IN.cmp the settings of a new composition\n"
         "are used.\n"
         "\n"
         "options:\n"
         "  -o, --output OUT.mid   the MIDI file to write (required)\n"
         "  --save OUT.cmp         also save the settings as composed (automatic\n"
         "                         choices included) with the companion OUT.mid copy\n"
         "  --seeds C,M,F          the coarse, medium and fine seeds\n"
#ifdef TESSELLO_HAVE_PLAYBACK
         "  --wav OUT.wav          also render the piece to audio with the player's\n"
         "                         SoundFont (OUT.flac gives FLAC)\n"
#endif
         "  --count N              compose N pieces, raising the coarse seed by one\n"
         "                         after each (32767 is followed by 0); each file\n"
         "                         carries its coarse seed: OUT-17.mid\n"
         "  -h, --help             this text\n"
         "\n"
         "exit status: 0 done, 1 a file could not be written, 2 a bad command line\n"
         "or composition file (reported as file:line: description)\n";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  if (arguments.empty()) return Error("no command given");
  for (const std::string& argument : arguments) {
    if (argument == "-h" || argument == "--help") {
      parsed.action = ParsedCommandLine::Action::Help;
      return parsed;
    }
  }
  if (arguments[0] != "compose") return Error("unknown command '" + arguments[0] + "'");

  ComposeOptions& options = parsed.compose;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    auto value = [&]() -> const std::string& { return arguments[++i]; };
    if (argument == "-o" || argument == "--output") {
      if (!hasValue) return Error(argument + " needs a file name");
      options.outputPath = value();
    } else if (argument == "--save") {
      if (!hasValue) return Error("--save needs a file name");
      options.savePath = value();
    } else if (argument == "--wav") {
#ifdef TESSELLO_HAVE_PLAYBACK
      if (!hasValue) return Error("--wav needs a file name");
      options.audioPath = value();
#else
      return Error("this build cannot render audio (built without FluidSynth)");
#endif
    } else if (argument == "--seeds") {
      if (!hasValue) return Error("--seeds needs three values C,M,F");
      options.seeds = value();
      int commas = 0;
      for (char c : *options.seeds) commas += c == ',';
      if (commas != 2) return Error("--seeds needs three values C,M,F");
    } else if (argument == "--count") {
      if (!hasValue || !ParseCount(value(), options.count))
        return Error("--count needs a whole number of 1 or more");
      options.countGiven = true;
    } else if (!argument.empty() && argument[0] == '-') {
      return Error("unknown option '" + argument + "'");
    } else if (options.inputPath.empty()) {
      options.inputPath = argument;
    } else {
      return Error("more than one composition file given");
    }
  }
  if (options.outputPath.empty()) return Error("no output file given (-o OUT.mid)");
  parsed.action = ParsedCommandLine::Action::Compose;
  return parsed;
}

}  // namespace tessello::cli
