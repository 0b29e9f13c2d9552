// The Compose command: settings in, a MIDI file out, then saved and played.
#pragma once

#include <string>

#include "commands/front_end.h"
#include "commands/piece_file.h"
#include "engine/compose_context.h"
#include "model/settings.h"
#include "persistence/app_paths.h"

namespace tessello {

// Where a completed Compose leaves its results.
struct ComposeOutput {
  std::string midiPath;
  std::string compositionPath;  // saved after a completed run; empty: nothing saved
  // The window's temp.mid is synced like every file it saves; a CLI output,
  // made again by the same command, is only renamed into place.
  Durability midiDurability = Durability::Synced;

  // The window: temp.mid, then default.cmp with its companion MIDI copy.
  static ComposeOutput ForWindow(const AppPaths& paths) {
    return {paths.tempMidiPath, paths.defaultCompositionPath, Durability::Synced};
  }
};

struct ComposeResult {
  bool completed = false;  // written, saved when asked, handed to the player
  MidiWrite write;         // how the MIDI write ended, when it was reached
  int saveError = 0;       // the settings file or its companion could not be saved
};

// Closes the player, composes, writes the piece, saves the settings and
// plays. An edit, Cancel or a failed write ends it early.
ComposeResult Compose(Composition& composition, ComposeContext& context, const FrontEnd& frontEnd,
                      const ComposeOutput& output);

}  // namespace tessello
