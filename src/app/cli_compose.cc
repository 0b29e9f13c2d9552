#include "app/cli_compose.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands/compose_command.h"
#include "commands/front_end.h"
#include "commands/seed_rule.h"
#include "engine/compose_context.h"
#include "model/numbers.h"
#include "model/settings.h"
#include "persistence/composition_file.h"
#include "persistence/file_error.h"
#include "persistence/os_files.h"
#ifdef TESSELLO_HAVE_PLAYBACK
#include "playback/audio_export.h"
#endif

namespace tessello::cli {

namespace {

// "song.mid" with coarse seed 17 becomes "song-17.mid".
std::string WithSeed(const std::string& path, const std::string& seed) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  if (!hasExtension) return path + "-" + seed;
  return path.substr(0, dot) + "-" + seed + path.substr(dot);
}

bool SplitSeeds(const std::string& text, std::array<std::string, 3>& seeds) {
  std::size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = i < 2 ? text.find(',', from) : text.size();
    if (comma == std::string::npos) return false;
    seeds[i] = std::string(TrimSpaces(std::string_view(text).substr(from, comma - from)));
    from = comma + 1;
  }
  return true;
}

// What one piece of the run writes.
struct PieceFiles {
  std::string seed;
  ComposeOutput output;
  std::string audioPath;
};

std::vector<PieceFiles> PlanPieces(const ComposeOptions& options, const std::string& firstSeed) {
  std::vector<PieceFiles> pieces;
  std::string seed = firstSeed;
  for (int piece = 0; piece < options.count; ++piece) {
    PieceFiles files{seed, {options.outputPath, options.savePath}, options.audioPath};
    if (options.countGiven) {
      files.output.midiPath = WithSeed(options.outputPath, seed);
      if (!options.savePath.empty()) files.output.compositionPath = WithSeed(options.savePath, seed);
      if (!options.audioPath.empty()) files.audioPath = WithSeed(options.audioPath, seed);
    }
    pieces.push_back(files);
    seed = NextCoarseSeed(seed);
  }
  return pieces;
}

// The same file whatever the spelling: links, "./" and ".." resolved, and
// two names of one existing file (a hard link) compared by identity.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code error;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a), error);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), error);
  return ca == cb;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Every file the run reads or writes, with the part it plays; any two that
// are one file would destroy one of them, so the run is refused before it
// writes anything. Returns the reason, empty when the run may go ahead.
std::string OutputProblem(const ComposeOptions& options, const std::vector<PieceFiles>& pieces) {
  struct Role {
    std::string path;
    std::string what;
  };
  std::vector<Role> roles;
  const bool input = !options.inputPath.empty();
  if (input) roles.push_back({options.inputPath, "the composition read"});
  for (const PieceFiles& piece : pieces) {
    roles.push_back({piece.output.midiPath, "the MIDI output"});
    if (!piece.output.compositionPath.empty()) {
      roles.push_back({piece.output.compositionPath, "the saved settings"});
      roles.push_back({CompanionMidiPath(piece.output.compositionPath), "the MIDI copy saved beside them"});
    }
    if (!piece.audioPath.empty()) roles.push_back({piece.audioPath, "the audio output"});
  }
  for (std::size_t i = 0; i < roles.size(); ++i) {
    const bool isInput = input && i == 0;
    if (!isInput && IsFolder(roles[i].path)) return roles[i].path + " is a folder";
    for (std::size_t j = i + 1; j < roles.size(); ++j) {
      // A composition saved over the one read is an update the user asked for.
      if (isInput && roles[j].what == "the saved settings") continue;
      if (SameFile(roles[i].path, roles[j].path))
        return roles[i].path + " would be both " + roles[i].what + " and " + roles[j].what;
    }
  }
#ifdef TESSELLO_HAVE_PLAYBACK
  for (const PieceFiles& piece : pieces) {
    if (piece.audioPath.empty()) continue;
    const std::string message = AudioFormatProblem(piece.audioPath);
    if (!message.empty()) return message;
  }
#endif
  return {};
}

std::string WriteFailure(const MidiWrite& write, int tempo) {
  switch (write.outcome) {
    case MidiWrite::Outcome::TempoTooLow:
      return "the tempo " + std::to_string(tempo) + " is below 4, the slowest a MIDI file can hold";
    case MidiWrite::Outcome::Failed:
      return write.systemError != 0 ? std::strerror(write.systemError) : ErrorDescription(write.error);
    case MidiWrite::Outcome::Interrupted:
    case MidiWrite::Outcome::Written:
      break;
  }
  return "interrupted";
}

// A signal leaves no unfinished file: the earlier outputs stay as they were.
char audioPartial[4096];

extern "C" void StopOnSignal(int signal) {
  RemovePartialFiles();
  if (audioPartial[0] != '\0') ::unlink(audioPartial);
  ::_exit(128 + signal);
}

void RemovePartialFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = StopOnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

#ifdef TESSELLO_HAVE_PLAYBACK
// Renders the written piece; on a terminal the percentage runs on one line.
bool RenderAudio(const std::string& midiPath, const std::string& audioPath) {
  const bool terminal = isatty(STDERR_FILENO);
  RenderOptions options;
  int shown = -1;
  options.progress = [&](double fraction) {
    const int percent = int(fraction * 100.0);
    if (terminal && percent != shown) {
      shown = percent;
      std::fprintf(stderr, "\rrendering %s %3d%%", audioPath.c_str(), percent);
      std::fflush(stderr);
    }
    return true;
  };
  const std::string partial = audioPath + ".part";
  if (partial.size() < sizeof audioPartial) std::memcpy(audioPartial, partial.c_str(), partial.size() + 1);
  const RenderResult result = ExportAudio(midiPath, audioPath, options);
  audioPartial[0] = '\0';
  if (terminal) std::fputc('\n', stderr);
  if (!result.ok) std::cerr << "tessello-cli: " << result.message << "\n";
  return result.ok;
}
#endif

void ReportLoadError(const std::string& path, const FileError& error) {
  std::cerr << (error.path.empty() ? path : error.path) << ":" << error.line << ": "
            << (error.description.empty() ? ErrorDescription(error.number) : error.description) << "\n";
}

}  // namespace

int RunCompose(const ComposeOptions& options) {
  Composition composition = NewComposition();
  HeadlessFrontEnd frontEnd;

  if (!options.inputPath.empty()) {
    CancellingReporter reporter;
    if (LoadComposition(composition, options.inputPath, reporter) != 0) {
      ReportLoadError(options.inputPath, reporter.last);
      return ExitUsage;
    }
  }
  if (options.seeds) {
    if (!SplitSeeds(*options.seeds, composition.settings.seeds)) {
      std::cerr << "tessello-cli: --seeds needs three values C,M,F\n";
      return ExitUsage;
    }
    for (const std::string& seed : composition.settings.seeds) {
      if (!IsNumberText(seed)) {
        std::cerr << "tessello-cli: --seeds: '" << seed << "' is not a number\n";
        return ExitUsage;
      }
    }
  }

  const std::vector<PieceFiles> pieces = PlanPieces(options, composition.settings.seeds[0]);
  if (const std::string problem = OutputProblem(options, pieces); !problem.empty()) {
    std::cerr << "tessello-cli: " << problem << "\n";
    return ExitUsage;
  }
  RemovePartialFilesOnSignals();

  const bool progress = isatty(STDERR_FILENO) && options.count > 1;
  auto endProgressLine = [&] {
    if (progress) std::fputc('\n', stderr);
  };
  for (int piece = 0; piece < options.count; ++piece) {
    const PieceFiles& files = pieces[piece];
    composition.settings.seeds[0] = files.seed;
    if (progress) {
      std::fprintf(stderr, "\rcomposing %d of %d: %s ", piece + 1, options.count, files.output.midiPath.c_str());
      std::fflush(stderr);
    }

    auto context = std::make_unique<ComposeContext>();
    frontEnd.ClearSettingsChanged();
    const ComposeResult result = Compose(composition, *context, frontEnd.ports(), files.output);
    if (!result.completed) {
      endProgressLine();
      std::cerr << "tessello-cli: cannot write " << files.output.midiPath << ": "
                << WriteFailure(result.write, context->tempo) << "\n";
      return ExitWriteFailed;
    }
    if (result.saveError != 0) {
      endProgressLine();
      const FileError& error = frontEnd.reporter.last;
      std::cerr << "tessello-cli: cannot save " << (error.path.empty() ? files.output.compositionPath : error.path)
                << ": " << FileErrorMessage(error) << "\n";
      return ExitWriteFailed;
    }
#ifdef TESSELLO_HAVE_PLAYBACK
    if (!files.audioPath.empty()) {
      endProgressLine();
      if (!RenderAudio(files.output.midiPath, files.audioPath)) return ExitWriteFailed;
    }
#endif
  }
  endProgressLine();
  return ExitDone;
}

}  // namespace tessello::cli
