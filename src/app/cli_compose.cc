/*
 * Runs the compose command: it writes one or more pieces, with optional saved settings, audio and
 * stems. RunCompose loads any input composition and applies --seeds. PlanPieces then lays out each
 * piece's files, and OutputProblem refuses the run when two roles would land on one file, all
 * before anything is written. After that it installs signal handlers that remove partial files and
 * clears stale temporaries. It then composes each piece in turn with a fresh ComposeContext, lists
 * the written paths, and, in builds with playback, renders audio through RenderAudio. With -o -
 * the piece goes to a temporary file that is copied to standard output at the end.
 */
#include "app/cli_compose.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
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
#include "commands/track_mute.h"
#include "engine/compose.h"
#include "engine/compose_context.h"
#include "model/numbers.h"
#include "model/settings.h"
#include "persistence/composition_check.h"
#include "persistence/composition_file.h"
#include "persistence/file_error.h"
#include "persistence/os_files.h"
#ifdef TESSELLO_HAVE_PLAYBACK
#include "playback/audio_exporter.h"
#include "playback/audio_format.h"
#endif

namespace tessello::cli {

namespace {

// The first two seeds end at a comma and the third takes the rest of the text, each trimmed of
// spaces. For example, "1, 2,3" gives "1", "2" and "3", and "1,2" fails because the second comma
// is missing. "1,2,3,4" gives a third seed of "3,4", which the caller then rejects as not a
// number.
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
  // The first seed only; the caller writes it into seeds[0] before composing this piece.
  std::string seed;
  ComposeOutput output;
  std::string audioPath;
  std::string stemsFolder;
};

// Each piece takes the NextCoarseSeed of the one before. Only when a count was given are the paths
// made distinct with WithSeed; otherwise every piece uses the same paths as given.
std::vector<PieceFiles> PlanPieces(const ComposeOptions& options, const std::string& firstSeed) {
  std::vector<PieceFiles> pieces;
  std::string seed = firstSeed;
  for (int piece = 0; piece < options.count; ++piece) {
    PieceFiles files{seed, {options.outputPath, options.savePath, Durability::RenameOnly}, options.audioPath,
                     options.stemsFolder};
    if (options.countGiven) {
      files.output.midiPath = WithSeed(options.outputPath, seed);
      if (!options.savePath.empty()) files.output.compositionPath = WithSeed(options.savePath, seed);
      if (!options.audioPath.empty()) files.audioPath = WithSeed(options.audioPath, seed);
      if (!options.stemsFolder.empty()) files.stemsFolder = WithSeed(options.stemsFolder, seed);
    }
    pieces.push_back(files);
    seed = NextCoarseSeed(seed);
  }
  return pieces;
}

// The same file whatever the spelling: links, "./" and ".." resolved, and
// two names of one existing file (a hard link) compared by identity.
bool SameFile(const std::string& a, const std::string& b) {
  // When both paths exist, they are one file exactly when device and inode match. Otherwise the
  // absolute, weakly canonical paths are compared, so a file not yet written still matches another
  // spelling of its name.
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
  // The input has piece -1, which keeps it out of the same-bytes exemption below.
  struct Role {
    std::string path;
    std::string what;
    int piece = -1;  // the piece a written file belongs to
  };
  std::vector<Role> roles;
  const bool input = !options.inputPath.empty();
  // The input, when present, is always roles[0]; the loop below relies on this through `i == 0`.
  if (input) roles.push_back({options.inputPath, "the composition read"});
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    const PieceFiles& piece = pieces[n];
    const int number = static_cast<int>(n);
    roles.push_back({piece.output.midiPath, "the MIDI output", number});
    if (!piece.output.compositionPath.empty()) {
      roles.push_back({piece.output.compositionPath, "the saved settings", number});
      // Saving settings also writes a MIDI copy beside them, so that copy takes part in the clash
      // check too.
      roles.push_back({CompanionMidiPath(piece.output.compositionPath), "the MIDI copy saved beside them", number});
    }
    if (!piece.audioPath.empty()) roles.push_back({piece.audioPath, "the audio output", number});
  }
  // The stems go into a folder: one that is another output would be lost.
  for (const PieceFiles& piece : pieces) {
    if (piece.stemsFolder.empty()) continue;
    std::error_code error;
    // The stems folder is refused when it exists as a file, or when it is the same path as any
    // other role.
    if (std::filesystem::exists(piece.stemsFolder, error) && !IsFolder(piece.stemsFolder))
      return piece.stemsFolder + " is not a folder (for --stems)";
    for (const Role& role : roles) {
      if (SameFile(role.path, piece.stemsFolder)) return piece.stemsFolder + " would be both the stems folder and " + role.what;
    }
  }
  // -o song.mid --save song.cmp: the copy beside the settings is the piece itself, nothing is lost.
  const auto sameBytes = [](const Role& a, const Role& b) {
    return a.piece == b.piece && a.piece >= 0 &&
           ((a.what == "the MIDI output" && b.what == "the MIDI copy saved beside them") ||
            (b.what == "the MIDI output" && a.what == "the MIDI copy saved beside them"));
  };
  for (std::size_t i = 0; i < roles.size(); ++i) {
    const bool isInput = input && i == 0;
    // Any written path that is an existing folder is refused; only the input is exempt from this
    // check.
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
    // Each audio path is also checked against the chosen format and sample rate.
    const std::string message = AudioFormatProblem(piece.audioPath, options.audioFormat, options.sampleRate);
    if (!message.empty()) return message;
  }
#endif
  return {};
}

// TempoTooLow and Failed get their own texts; Failed prefers the system error's text when there is
// one. Interrupted, and Written if it ever gets here, both read "interrupted".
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
extern "C" void StopOnSignal(int signal) {
  // _exit skips the atexit handlers and stream flushing; the exit status follows the shell rule of
  // 128 plus the signal, so SIGINT (2) gives 130.
  RemovePartialFiles();
  ::_exit(128 + signal);
}

#ifdef TESSELLO_HAVE_PLAYBACK
std::string Decibels(double value) {
  // A non-finite value, which the caller treats as the loudness of silence, prints as "-inf";
  // other values print with one decimal.
  if (!std::isfinite(value)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// "x.wav: -16.0 LUFS, true peak -3.2 dBTP (gain +12.4 dB)".
std::string LoudnessLine(const std::string& path, const RenderResult& result) {
  std::string line = path + ": " + Decibels(result.loudness) + " LUFS, true peak " + Decibels(result.truePeak) + " dBTP";
  if (result.normalised) {
    char gain[32];
    // %+ always shows the gain's sign, for example "+12.4 dB".
    std::snprintf(gain, sizeof gain, "%+.1f dB", result.gain);
    line += std::string(" (gain ") + gain + (result.peakBound ? ", held by the -1 dBTP ceiling" : "") + ")";
  } else if (!std::isfinite(result.loudness)) {
    line += " (silent)";
  } else {
    line += " (not normalised)";
  }
  return line;
}

// Renders the written piece; `done` maps the render's own fraction onto the run's.
bool RenderAudio(AudioExporter& exporter, const ComposeOptions& settings, const Composition& composition,
                 const ComposeContext& context, const PieceFiles& files, const std::function<void(double)>& done,
                 const std::function<void(const std::string&)>& list, ProgressLine& progress) {
  RenderOptions options;
  options.format = settings.audioFormat;
  options.sampleRate = settings.sampleRate;
  options.normalise = settings.normalise;
  options.loudness = settings.loudness;
  options.stemsFolder = files.stemsFolder;
  // Muted tracks become silenced channels in the render.
  options.silencedChannels = SilencedChannels(context, settings.mute);
  const auto& seeds = composition.settings.seeds;
  options.comment = "seeds " + seeds[0] + "," + seeds[1] + "," + seeds[2] + "; settings " +
                    (settings.inputPath.empty() ? std::string("a new composition")
                                                : std::filesystem::path(settings.inputPath).filename().string());
  // The callback always returns true, so the render is never cancelled from here.
  options.progress = [&](double fraction) {
    done(fraction);
    return true;
  };
  std::vector<int> slots;
  options.partialFile = [&](const std::string& path) { slots.push_back(RegisterPartialFile(path)); };
  const RenderResult result = exporter.Export(files.output.midiPath, files.audioPath, options);
  // The partial-file slots are released whether or not the export worked, and the progress line is
  // cleared before any message is printed.
  for (int slot : slots) ForgetPartialFile(slot);
  progress.Clear();
  if (!result.ok) {
    std::cerr << "tessello-cli: " << result.message << "\n";
    return false;
  }
  list(files.audioPath);
  for (const std::string& stem : result.stems) list(stem);
  // The audio file and each stem are listed on standard output; the loudness summary goes to
  // standard error unless quiet.
  if (!settings.quiet) std::cerr << "tessello-cli: " << LoudnessLine(files.audioPath, result) << "\n";
  return true;
}
#endif

// It uses the same fallbacks as the batch loader: the input path when the error has no path, and
// the generic text when it has no description.
void ReportLoadError(const std::string& path, const FileError& error) {
  std::cerr << (error.path.empty() ? path : error.path) << ":" << error.line << ": "
            << (error.description.empty() ? ErrorDescription(error.number) : error.description) << "\n";
}

}  // namespace

void RemovePartialFilesOnSignals() {
  // Installs StopOnSignal for SIGINT, SIGTERM and SIGHUP, with an empty mask and no flags;
  // RunCompose calls it only after every refusal check has passed.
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
  // Unusual values are only warned about, and only for a loaded file; the piece is still composed.
  if (!options.inputPath.empty() && !options.quiet) {
    for (const UnusualValue& unusual : UnusualValues(composition))
      std::cerr << "tessello-cli: warning: " << options.inputPath << ":" << unusual.line << ": " << unusual.field
                << " '" << unusual.value << "' is outside " << unusual.expected << "; composed as it stands\n";
  }
  if (options.seeds) {
    // The loaded seeds are replaced first, then each of the three must be number text.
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

  // Planning comes after --seeds is applied, so the first piece starts from the given first seed.
  std::vector<PieceFiles> pieces = PlanPieces(options, composition.settings.seeds[0]);
  // -o -: the piece is written beside the other temporary files, then copied out.
  const bool toStandardOutput = options.outputPath == "-";
  std::string streamed;
  if (toStandardOutput) {
    // The temporary name includes the process id, so two concurrent runs do not collide; only the
    // first piece's MIDI path is replaced.
    streamed = (std::filesystem::temp_directory_path() / ("tessello-cli-" + std::to_string(::getpid()) + ".mid")).string();
    pieces[0].output.midiPath = streamed;
  }
  // The check runs after the substitution, so the temporary file is checked against the other
  // outputs as well.
  if (const std::string problem = OutputProblem(options, pieces); !problem.empty()) {
    std::cerr << "tessello-cli: " << problem << "\n";
    return ExitUsage;
  }
#ifdef TESSELLO_HAVE_PLAYBACK
  // The audio library is opened before anything is written: one that cannot
  // be had, or cannot encode the format, refuses the run as a bad type does.
  AudioExporter* exporter = nullptr;
  if (!options.audioPath.empty()) {
    std::string reason;
    exporter = LoadAudioExporter(reason);
    if (!exporter) {
      std::cerr << "tessello-cli: " << reason << "\n";
      return ExitWriteFailed;
    }
    // Every piece's audio path is checked against the loaded exporter before any file is written.
    for (const PieceFiles& piece : pieces) {
      if (const std::string problem = exporter->FormatProblem(piece.audioPath, options.audioFormat, options.sampleRate);
          !problem.empty()) {
        std::cerr << "tessello-cli: " << problem << "\n";
        return ExitUsage;
      }
    }
  }
#endif
  // The temporary file is registered so that a signal removes it; without -o - the slot is -1.
  const int streamedSlot = toStandardOutput ? RegisterPartialFile(streamed) : -1;
  RemovePartialFilesOnSignals();
  for (const PieceFiles& files : pieces) {
    // Stale temporaries are cleared for every output of every piece before the first one is
    // composed.
    RemoveStaleTemporaries(files.output.midiPath);
    if (!files.output.compositionPath.empty()) {
      RemoveStaleTemporaries(files.output.compositionPath);
      RemoveStaleTemporaries(CompanionMidiPath(files.output.compositionPath));
    }
  }

  // Progress is shown only for work that takes a while: several pieces, or audio rendering.
  const bool longWork = options.count > 1 || !options.audioPath.empty();
  ProgressLine progress(longWork && !options.quiet && isatty(STDERR_FILENO));
  const auto list = [&](const std::string& path) {
    // With -o - nothing is listed, so standard output carries only the MIDI bytes.
    if (options.quiet || toStandardOutput) return;
    progress.Clear();
    std::cout << path << std::endl;
  };
  double musicDone = 0.0;
  // Each piece has an equal share of the bar, and its render fills the second half of that share.
  // For example, with 4 pieces the share is 0.25; piece 2 starts at 0.25, and half-way through its
  // render the bar shows (1 + 0.5 + 0.5·0.5)·0.25 = 0.4375.
  const double perPiece = 1.0 / options.count;
  for (int piece = 0; piece < options.count; ++piece) {
    const PieceFiles& files = pieces[piece];
    composition.settings.seeds[0] = files.seed;
    progress.Show(piece * perPiece, musicDone, "composing " + std::to_string(piece + 1) + " of " +
                                                   std::to_string(options.count));

    // Each piece gets a fresh context, and the front end's settings-changed flag is cleared before
    // each Compose.
    auto context = std::make_unique<ComposeContext>();
    frontEnd.ClearSettingsChanged();
    const ComposeResult result = Compose(composition, *context, frontEnd.ports(), files.output);
    // The run stops at the first piece that fails; the pieces written before it stay on disk.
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
    // The piece's length in seconds is read from the context after composing and added to
    // musicDone only after any render.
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
      if (!RenderAudio(*exporter, options, composition, *context, files, done, list, progress)) return ExitWriteFailed;
    }
#endif
    musicDone += seconds;
  }
  progress.Clear();
  if (toStandardOutput) {
    std::string bytes;
    const int error = ReadWholeFile(streamed, bytes);
    // The temporary file is removed and its slot released before the copy is checked. A failed
    // read, a short write or a failed flush then gives ExitWriteFailed.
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
