// The Compose command: settings in, a MIDI file out.
#pragma once

#include <string>

#include "engine/compose_context.h"
#include "engine/compose_host.h"
#include "model/settings.h"
#include "persistence/app_paths.h"
#include "persistence/file_error.h"

namespace tessello {

// Where a completed Compose leaves its results.
struct ComposeOutput {
  std::string midiPath;
  std::string compositionPath;  // saved after a completed run; empty: nothing saved

  // The window: temp.mid, then default.cmp with its companion MIDI copy.
  static ComposeOutput ForWindow(const AppPaths& paths) {
    return {paths.tempMidiPath, paths.defaultCompositionPath};
  }
};

// The three seeds as the engine uses them: coarse and medium reduced to
// -32766..32766, the fine seed as typed. A text that is not a finite single
// value reads as 0.
struct ReducedSeeds {
  float coarse = 0.0f;
  float medium = 0.0f;
  float fine = 0.0f;
};
ReducedSeeds ReduceSeeds(const std::array<std::string, 3>& seedTexts);

// Steps up to the finished event buffers: set-up, seeds, automatic settings,
// style, and the composition pass. Returns false when interrupted.
bool ComposeEvents(Composition& composition, ComposeContext& context, ComposeHost& host);

// Runs the whole command. Returns true when the piece was written (and saved
// and handed to the player); false when an edit, Cancel or a failed write
// ended it.
bool Compose(Composition& composition, ComposeContext& context, ComposeHost& host, const AppPaths& paths,
             FileErrorReporter& reporter, const ComposeOutput& output);

inline bool Compose(Composition& composition, ComposeContext& context, ComposeHost& host,
                    const AppPaths& paths, FileErrorReporter& reporter) {
  return Compose(composition, context, host, paths, reporter, ComposeOutput::ForWindow(paths));
}

}  // namespace tessello
