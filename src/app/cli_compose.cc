#include "app/cli_compose.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "commands/compose_command.h"
#include "commands/front_end.h"
#include "commands/seed_rule.h"
#include "engine/compose_context.h"
#include "model/numbers.h"
#include "model/settings.h"
#include "persistence/composition_file.h"
#include "persistence/file_error.h"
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
  const RenderResult result = ExportAudio(midiPath, audioPath, options);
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
  if (options.seeds && !SplitSeeds(*options.seeds, composition.settings.seeds)) {
    std::cerr << "tessello-cli: --seeds needs three values C,M,F\n";
    return ExitUsage;
  }

  const bool progress = isatty(STDERR_FILENO) && options.count > 1;
  for (int piece = 0; piece < options.count; ++piece) {
    const std::string& coarse = composition.settings.seeds[0];
    ComposeOutput output{options.outputPath, options.savePath};
    std::string audioPath = options.audioPath;
    if (options.countGiven) {
      output.midiPath = WithSeed(options.outputPath, coarse);
      if (!output.compositionPath.empty()) output.compositionPath = WithSeed(options.savePath, coarse);
      if (!audioPath.empty()) audioPath = WithSeed(options.audioPath, coarse);
    }
    if (progress) {
      std::fprintf(stderr, "\rcomposing %d of %d: %s ", piece + 1, options.count, output.midiPath.c_str());
      std::fflush(stderr);
    }

    auto context = std::make_unique<ComposeContext>();
    frontEnd.ClearSettingsChanged();
    const ComposeResult result = Compose(composition, *context, frontEnd.ports(), output);
    if (!result.completed) {
      if (progress) std::fputc('\n', stderr);
      std::cerr << "tessello-cli: cannot write " << output.midiPath << "\n";
      return ExitWriteFailed;
    }
    if (result.saveError != 0) {
      if (progress) std::fputc('\n', stderr);
      std::cerr << "tessello-cli: cannot save " << output.compositionPath << ": "
                << FileErrorMessage(frontEnd.reporter.last) << "\n";
      return ExitWriteFailed;
    }
#ifdef TESSELLO_HAVE_PLAYBACK
    if (!audioPath.empty()) {
      if (progress) std::fputc('\n', stderr);
      if (!RenderAudio(output.midiPath, audioPath)) return ExitWriteFailed;
    }
#endif
    composition.settings.seeds[0] = NextCoarseSeed(coarse);
  }
  if (progress) std::fputc('\n', stderr);
  return ExitDone;
}

}  // namespace tessello::cli
