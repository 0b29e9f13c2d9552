#include "app/cli_compose.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_progress.h"
#include "commands/compose_command.h"
#include "commands/front_end.h"
#include "commands/seed_rule.h"
#include "engine/compose.h"
#include "engine/compose_context.h"
#include "model/numbers.h"
#include "model/settings.h"
#include "persistence/composition_check.h"
#include "persistence/composition_file.h"
#include "persistence/file_error.h"
#include "persistence/os_files.h"
#ifdef TESSELLO_HAVE_PLAYBACK
#include "playback/audio_export.h"
#endif

namespace tessello::cli {

namespace {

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
    int piece = -1;  // the piece a written file belongs to
  };
  std::vector<Role> roles;
  const bool input = !options.inputPath.empty();
  if (input) roles.push_back({options.inputPath, "the composition read"});
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    const PieceFiles& piece = pieces[n];
    const int number = static_cast<int>(n);
    roles.push_back({piece.output.midiPath, "the MIDI output", number});
    if (!piece.output.compositionPath.empty()) {
      roles.push_back({piece.output.compositionPath, "the saved settings", number});
      roles.push_back({CompanionMidiPath(piece.output.compositionPath), "the MIDI copy saved beside them", number});
    }
    if (!piece.audioPath.empty()) roles.push_back({piece.audioPath, "the audio output", number});
  }
  // -o song.mid --save song.cmp: the copy beside the settings is the piece itself, nothing is lost.
  const auto sameBytes = [](const Role& a, const Role& b) {
    return a.piece == b.piece && a.piece >= 0 &&
           ((a.what == "the MIDI output" && b.what == "the MIDI copy saved beside them") ||
            (b.what == "the MIDI output" && a.what == "the MIDI copy saved beside them"));
  };
  for (std::size_t i = 0; i < roles.size(); ++i) {
    const bool isInput = input && i == 0;
    if (!isInput && IsFolder(roles[i].path)) return roles[i].path + " is a folder";
    for (std::size_t j = i + 1; j < roles.size(); ++j) {
      // A composition saved over the one read is an update the user asked for.
      if (isInput && roles[j].what == "the saved settings") continue;
      if (sameBytes(roles[i], roles[j])) continue;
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

#ifdef TESSELLO_HAVE_PLAYBACK
// Renders the written piece; `done` maps the render's own fraction onto the run's.
bool RenderAudio(const std::string& midiPath, const std::string& audioPath,
                 const std::function<void(double)>& done) {
  RenderOptions options;
  options.progress = [&](double fraction) {
    done(fraction);
    return true;
  };
  const std::string partial = audioPath + ".part";
  if (partial.size() < sizeof audioPartial) std::memcpy(audioPartial, partial.c_str(), partial.size() + 1);
  const RenderResult result = ExportAudio(midiPath, audioPath, options);
  audioPartial[0] = '\0';
  if (!result.ok) std::cerr << "tessello-cli: " << result.message << "\n";
  return result.ok;
}
#endif

void ReportLoadError(const std::string& path, const FileError& error) {
  std::cerr << (error.path.empty() ? path : error.path) << ":" << error.line << ": "
            << (error.description.empty() ? ErrorDescription(error.number) : error.description) << "\n";
}

}  // namespace

void RemovePartialFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = StopOnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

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
  if (!options.inputPath.empty() && !options.quiet) {
    for (const UnusualValue& unusual : UnusualValues(composition))
      std::cerr << "tessello-cli: warning: " << options.inputPath << ":" << unusual.line << ": " << unusual.field
                << " '" << unusual.value << "' is outside " << unusual.expected << "; composed as it stands\n";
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

  std::vector<PieceFiles> pieces = PlanPieces(options, composition.settings.seeds[0]);
  // -o -: the piece is written beside the other temporary files, then copied out.
  const bool toStandardOutput = options.outputPath == "-";
  std::string streamed;
  if (toStandardOutput) {
    streamed = (std::filesystem::temp_directory_path() / ("tessello-cli-" + std::to_string(::getpid()) + ".mid")).string();
    pieces[0].output.midiPath = streamed;
  }
  if (const std::string problem = OutputProblem(options, pieces); !problem.empty()) {
    std::cerr << "tessello-cli: " << problem << "\n";
    return ExitUsage;
  }
  const int streamedSlot = toStandardOutput ? RegisterPartialFile(streamed) : -1;
  RemovePartialFilesOnSignals();
  for (const PieceFiles& files : pieces) {
    RemoveStaleTemporaries(files.output.midiPath);
    if (!files.output.compositionPath.empty()) {
      RemoveStaleTemporaries(files.output.compositionPath);
      RemoveStaleTemporaries(CompanionMidiPath(files.output.compositionPath));
    }
  }

  const bool longWork = options.count > 1 || !options.audioPath.empty();
  ProgressLine progress(longWork && !options.quiet && isatty(STDERR_FILENO));
  const auto list = [&](const std::string& path) {
    if (options.quiet || toStandardOutput) return;
    progress.Clear();
    std::cout << path << std::endl;
  };
  double musicDone = 0.0;
  const double perPiece = 1.0 / options.count;
  for (int piece = 0; piece < options.count; ++piece) {
    const PieceFiles& files = pieces[piece];
    composition.settings.seeds[0] = files.seed;
    progress.Show(piece * perPiece, musicDone, "composing " + std::to_string(piece + 1) + " of " +
                                                   std::to_string(options.count));

    auto context = std::make_unique<ComposeContext>();
    frontEnd.ClearSettingsChanged();
    const ComposeResult result = Compose(composition, *context, frontEnd.ports(), files.output);
    if (!result.completed) {
      progress.Clear();
      std::cerr << "tessello-cli: cannot write " << (toStandardOutput ? "-" : files.output.midiPath) << ": "
                << WriteFailure(result.write, context->tempo) << "\n";
      return ExitWriteFailed;
    }
    if (result.saveError != 0) {
      progress.Clear();
      const FileError& error = frontEnd.reporter.last;
      std::cerr << "tessello-cli: cannot save " << (error.path.empty() ? files.output.compositionPath : error.path)
                << ": " << FileErrorMessage(error) << "\n";
      return ExitWriteFailed;
    }
    const double seconds = PieceSeconds(*context);
    list(files.output.midiPath);
    if (!files.output.compositionPath.empty()) {
      list(files.output.compositionPath);
      list(CompanionMidiPath(files.output.compositionPath));
    }
#ifdef TESSELLO_HAVE_PLAYBACK
    if (!files.audioPath.empty()) {
      const auto done = [&](double fraction) {
        progress.Show((piece + 0.5 + 0.5 * fraction) * perPiece, musicDone + fraction * seconds,
                      "rendering " + files.audioPath);
      };
      if (!RenderAudio(files.output.midiPath, files.audioPath, done)) return ExitWriteFailed;
      list(files.audioPath);
    }
#endif
    musicDone += seconds;
  }
  progress.Clear();
  if (toStandardOutput) {
    std::string bytes;
    const int error = ReadWholeFile(streamed, bytes);
    std::remove(streamed.c_str());
    ForgetPartialFile(streamedSlot);
    if (error != 0 || std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      std::cerr << "tessello-cli: cannot write the piece to standard output\n";
      return ExitWriteFailed;
    }
  }
  return ExitDone;
}

}  // namespace tessello::cli
