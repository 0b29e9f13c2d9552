/*
 * Runs the Compose command through the front end: the player is closed, the piece is composed and
 * written, and only when no edit or Cancel came in is it saved, shown and played.
 */
#include "commands/compose_command.h"

#include "commands/composition_commands.h"
#include "engine/compose.h"

namespace tessello {

ComposeResult Compose(Composition& composition, ComposeContext& context, const FrontEnd& frontEnd,
                      const ComposeOutput& output) {
  ComposeResult result;
  frontEnd.player.ClosePlayer();
  frontEnd.view.SetStatus("composing...");
  // A stopped Compose clears the status and returns with completed false and write left unset.
  if (!ComposeEvents(composition, context, frontEnd.changes)) {
    frontEnd.view.SetStatus("");
    return result;
  }

  // The write's outcome is kept in the result even when a stop follows.
  result.write = WriteMidiFile(output.midiPath, context, frontEnd.changes, output.midiDurability);
  // A late edit still cancels: what was written is not played.
  if (frontEnd.changes.ShouldStop()) {
    frontEnd.view.SetStatus("");
    return result;
  }

  frontEnd.view.EnableSaveCommands();
  if (!output.compositionPath.empty()) {
    // A failed save is recorded in saveError, but the piece is still shown and played.
    result.saveError = SaveCompositionCommand(composition, output.compositionPath, output.midiPath, frontEnd);
  }
  frontEnd.view.ShowPiece(context, composition);
  frontEnd.player.OpenPlayer(output.midiPath);
  frontEnd.player.StartPlayer();
  result.completed = true;
  return result;
}

}  // namespace tessello
