/*
 * Runs the batch and batch merge commands of the command-line tool. RunBatch turns the options
 * into a BatchJob: it parses the shard and the seeds, loads each source with its SHA-256, prepares
 * an audio renderer through PlanAudio when a format is asked for, and refuses the run on any
 * problem before handing the job to the engine's batch runner. Progress and the list of written
 * files come back through the BatchEvents callbacks. RunMerge collects manifest files from the
 * named files and folders, reads each one whole, merges them, and writes the result atomically
 * when an output path is given. Every failure is printed to standard error and becomes the exit
 * status.
 */
#include "app/cli_batch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/cli_compose.h"
#include "app/cli_progress.h"
#include "commands/batch_manifest.h"
#include "commands/batch_plan.h"
#include "commands/batch_run.h"
#include "model/settings.h"
#include "model/sha256.h"
#include "persistence/composition_file.h"
#include "persistence/file_error.h"
#include "persistence/os_files.h"

#ifdef TESSELLO_HAVE_PLAYBACK
#include "playback/audio_exporter.h"
#include "playback/audio_format.h"
#endif

namespace tessello::cli {

namespace {

// How the manifest names the settings of a new composition.
constexpr const char* kDefaultsSource = "(defaults)";

// With no input paths, one source is made from a new composition. Otherwise every path is read and
// loaded in order, and the first failure prints its message and returns false, with the sources
// loaded so far left in the vector.
bool LoadSources(const BatchOptions& options, std::vector<BatchSource>& sources) {
  if (options.inputPaths.empty()) {
    BatchSource source{kDefaultsSource, "default", "", NewComposition()};
    // The hash is taken over the text the new composition would have as a file, so the defaults
    // get a hash just as a loaded file does.
    source.sha256 = Sha256Hex(CompositionFileText(source.composition));
    sources.push_back(std::move(source));
    return true;
  }
  for (const std::string& path : options.inputPaths) {
    BatchSource source{path, SourceStem(path), "", NewComposition()};
    std::string bytes;
    CancellingReporter reporter;
    // These raw bytes are only for the hash; LoadComposition is given the path, not these bytes.
    if (const int error = ReadWholeFile(path, bytes); error != 0) {
      std::cerr << "tessello-cli: cannot read " << path << ": " << ErrorDescription(error) << "\n";
      return false;
    }
    if (LoadComposition(source.composition, path, reporter) != 0) {
      const FileError& error = reporter.last;
      // The reporter's last error says where the load stopped; an empty path or description falls
      // back to the input path and the generic text for the error number.
      std::cerr << (error.path.empty() ? path : error.path) << ":" << error.line << ": "
                << (error.description.empty() ? ErrorDescription(error.number) : error.description) << "\n";
      return false;
    }
    source.sha256 = Sha256Hex(bytes);
    sources.push_back(std::move(source));
  }
  return true;
}

// Audio is rendered by the audio library, opened only when asked for; a
// format this system cannot write refuses the run before anything is made.
int PlanAudio(const BatchOptions& options, BatchJob& job) {
#ifdef TESSELLO_HAVE_PLAYBACK
  // The format name is checked before the audio library is opened, so an unknown name is a usage
  // error even in a system without the library.
  const std::optional<AudioEncoding> encoding = EncodingNamed(options.audioFormat);
  if (!encoding) {
    std::cerr << "tessello-cli: --audio: unknown format '" << options.audioFormat
              << "' (wav16, wav24, wav32f, flac16, flac24, vorbis, opus, mp3)\n";
    return ExitUsage;
  }
  std::string reason;
  // A missing audio library counts as a write failure, not a usage error.
  AudioExporter* exporter = LoadAudioExporter(reason);
  if (!exporter) {
    std::cerr << "tessello-cli: " << reason << "\n";
    return ExitWriteFailed;
  }
  job.audio.extension = ExtensionOf(*encoding);
  if (const std::string problem =
          exporter->FormatProblem("piece" + job.audio.extension, options.audioFormat, options.sampleRate);
      !problem.empty()) {
    std::cerr << "tessello-cli: " << problem << "\n";
    return ExitUsage;
  }
  RenderOptions render;
  render.format = options.audioFormat;
  render.sampleRate = options.sampleRate;
  render.normalise = options.normalise;
  render.loudness = options.loudness;
  // One piece per worker, each on its own core.
  render.onCallerThread = true;
  // The callback holds the exporter pointer and a copy of the render options; it receives each
  // piece's MIDI and audio paths and its manifest entry, and it fills in the measured loudness or
  // an error text.
  job.audio.render = [exporter, render](const std::string& midiPath, const std::string& audioPath,
                                        const ManifestEntry& entry, PieceAudio& made, std::string& error) {
    // The captured options are const inside the lambda, so each call works on its own copy to set
    // that piece's comment.
    RenderOptions piece = render;
    // Tagged as compose --wav tags it, so the same piece gives the same file.
    piece.comment = "seeds " + std::to_string(entry.seeds[0]) + "," + std::to_string(entry.seeds[1]) + "," +
                    std::to_string(entry.seeds[2]) + "; settings " +
                    (entry.source == kDefaultsSource ? std::string("a new composition")
                                                     : std::filesystem::path(entry.source).filename().string());
    std::vector<int> slots;
    // Each temporary file the exporter announces is registered so that a signal removes it; the
    // slots are released once Export returns, whether or not it succeeded.
    piece.partialFile = [&](const std::string& path) { slots.push_back(RegisterPartialFile(path)); };
    const RenderResult result = exporter->Export(midiPath, audioPath, piece);
    for (int slot : slots) ForgetPartialFile(slot);
    if (!result.ok) {
      error = result.message;
      return false;
    }
    made.loudness = result.loudness;
    made.truePeak = result.truePeak;
    return true;
  };
  return ExitDone;
#else
  (void)job;
  std::cerr << "tessello-cli: --audio " << options.audioFormat << ": this build has no audio export\n";
  return ExitUsage;
#endif
}

}  // namespace

int RunBatch(const BatchOptions& options) {
  BatchJob job;
  job.folder = options.folder;
  // A jobs value of 0 or less means one worker per hardware thread; hardware_concurrency may
  // report 0, so at least one worker is used.
  job.workers = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  if (!options.shard.empty()) {
    if (const std::string problem = ParseShard(options.shard, job.shard); !problem.empty()) {
      std::cerr << "tessello-cli: " << problem << "\n";
      return ExitUsage;
    }
  }
  // Inline --seeds wins. Otherwise the seeds file is read with a limit of 1 << 30 bytes (1 GiB).
  if (options.seeds) {
    if (const std::string problem = ParseSeedAxes(*options.seeds, job.seeds); !problem.empty()) {
      std::cerr << "tessello-cli: --seeds: " << problem << "\n";
      return ExitUsage;
    }
  } else {
    std::string text;
    if (const int error = ReadWholeFile(options.seedsFile, text, 1 << 30); error != 0) {
      std::cerr << "tessello-cli: cannot read " << options.seedsFile << ": " << ErrorDescription(error) << "\n";
      return ExitUsage;
    }
    if (const std::string problem = ParseSeedLines(text, job.seeds); !problem.empty()) {
      std::cerr << "tessello-cli: " << options.seedsFile << ": " << problem << "\n";
      return ExitUsage;
    }
  }
  // The checks run in this order: sources, then audio, then source-name clashes, then the output
  // folder. Each refusal returns before anything is written.
  if (!LoadSources(options, job.sources)) return ExitUsage;
  if (!options.audioFormat.empty()) {
    if (const int refused = PlanAudio(options, job); refused != ExitDone) return refused;
  }
  if (const std::string clash = SourceNameClash(job.sources); !clash.empty()) {
    std::cerr << "tessello-cli: " << clash << "\n";
    return ExitUsage;
  }
  std::error_code error;
  // A folder that does not exist yet passes this check, and so does one whose status cannot be
  // read, because `exists` then reports false.
  if (std::filesystem::exists(job.folder, error) && !std::filesystem::is_directory(job.folder, error)) {
    std::cerr << "tessello-cli: " << job.folder << " is not a folder\n";
    return ExitUsage;
  }
  // From here on, an interrupt removes the files that are still being written.
  RemovePartialFilesOnSignals();

  // The progress line is drawn only when the output is not quiet and standard error is a terminal.
  ProgressLine progress(!options.quiet && isatty(STDERR_FILENO));
  double musicDone = 0.0;
  BatchEvents events;
  // The progress line is cleared first, so that a warning does not print into its middle.
  events.warning = [&](const std::string& text) {
    if (options.quiet) return;
    progress.Clear();
    std::cerr << "tessello-cli: warning: " << text << "\n";
  };
  std::string listing;
  events.pieceWritten = [&](const ManifestEntry& entry, std::size_t done, std::size_t toDo) {
    musicDone += entry.seconds;
    if (options.quiet) return;
    progress.Show(double(done) / double(toDo), musicDone,
                  "composing " + std::to_string(done) + " of " + std::to_string(toDo));
    // Listed in blocks: a line per piece through std::endl would cost a write each.
    listing += job.folder + "/" + entry.path + "\n";
    if (entry.HasAudio()) listing += job.folder + "/" + entry.audioPath + "\n";
    if (listing.size() > 1 << 15 || done == toDo) {
      progress.Clear();
      std::fwrite(listing.data(), 1, listing.size(), stdout);
      std::fflush(stdout);
      listing.clear();
    }
  };
  // The qualified name reaches the engine's runner, not this function of the same name in
  // tessello::cli.
  const BatchResult result = tessello::RunBatch(job, events);
  // Anything still listed after a run that stopped before its last piece is printed here.
  if (!listing.empty()) {
    progress.Clear();
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    std::fflush(stdout);
  }
  progress.Clear();
  switch (result.outcome) {
    case BatchResult::Outcome::Refused:
      std::cerr << "tessello-cli: " << result.message << "\n";
      return ExitUsage;
    case BatchResult::Outcome::WriteFailed:
      // The count is the pieces kept from before plus those composed now, out of the shard's
      // total.
      std::cerr << "tessello-cli: " << result.message << " (" << result.kept + result.composed << " of "
                << result.shardPieces << " pieces are written and listed; the same command goes on from there)\n";
      return ExitWriteFailed;
    case BatchResult::Outcome::Done:
      break;
  }
  return ExitDone;
}

// Any input that is not a folder is taken as a manifest file, including a path that does not
// exist; that case shows up as a read error below.
int RunMerge(const MergeOptions& options) {
  std::vector<std::vector<ManifestEntry>> manifests;
  std::vector<std::string> files;
  for (const std::string& input : options.inputs) {
    std::error_code error;
    if (!std::filesystem::is_directory(input, error)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::directory_iterator(input, error)) {
      const std::string name = item.path().filename().string();
      // Only names of the form manifest*.jsonl are taken. They are sorted because
      // directory_iterator gives no defined order, so the merge order stays the same from run to
      // run.
      if (name.starts_with("manifest") && name.ends_with(".jsonl")) found.push_back(item.path().string());
    }
    if (found.empty()) {
      std::cerr << "tessello-cli: " << input << " holds no manifest*.jsonl\n";
      return ExitUsage;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  for (const std::string& file : files) {
    std::string text;
    if (const int error = ReadWholeFile(file, text); error != 0) {
      std::cerr << "tessello-cli: cannot read " << file << ": " << ErrorDescription(error) << "\n";
      return ExitUsage;
    }
    const ManifestRead read = ReadManifest(text);
    // A manifest whose last line was cut off refuses the whole merge, just as a parse error does.
    if (!read.error.empty() || read.cutOff) {
      std::cerr << "tessello-cli: " << file << ": "
                << (read.error.empty() ? "its last line was cut off: run that batch again to finish it" : read.error)
                << "\n";
      return ExitUsage;
    }
    manifests.push_back(read.entries);
  }
  const MergeReport report = MergeManifests(manifests);
  for (const std::string& problem : report.problems) std::cerr << "tessello-cli: " << problem << "\n";
  // All problems are printed before the merge fails, and then no output is written.
  if (!report.problems.empty()) return ExitWriteFailed;
  if (!options.outputPath.empty()) {
    std::string text;
    for (const ManifestEntry& entry : report.entries) text += ManifestLine(entry);
    // Open, Write and Commit run in that order, each only when the step before it succeeded; with
    // no entries an empty file is still committed.
    AtomicFileWriter out(options.outputPath);
    int error = out.Open();
    if (error == 0) error = out.Write(text);
    if (error == 0) error = out.Commit();
    if (error != 0) {
      std::cerr << "tessello-cli: cannot write " << options.outputPath << ": " << ErrorDescription(error) << "\n";
      return ExitWriteFailed;
    }
  }
  if (!options.quiet) {
    // snprintf cuts the totals line at 255 characters rather than overrunning the buffer.
    char totals[256];
    std::snprintf(totals, sizeof totals, "%zu pieces from %zu manifests, %llu bytes, %ld notes, %s of music\n",
                  report.entries.size(), files.size(), static_cast<unsigned long long>(report.bytes), report.notes,
                  MinutesAndSeconds(report.seconds).c_str());
    std::cout << totals;
  }
  return ExitDone;
}

}  // namespace tessello::cli
