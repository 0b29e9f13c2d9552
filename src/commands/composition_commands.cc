/*
 * Wraps the composition and orchestration file operations in commands that also update the front
 * end: the caption, the player and the settings-changed mark.
 */
#include "commands/composition_commands.h"

#include "persistence/composition_file.h"
#include "persistence/orchestration_file.h"
#include "persistence/os_files.h"
#include "persistence/text_file.h"

namespace tessello {

std::string NewCompositionCaption() { return std::string(BaseCaption) + " -- new composition"; }

int SaveCompositionCommand(const Composition& composition, const std::string& path,
                           const std::string& pieceMidiPath, const FrontEnd& frontEnd) {
  // The caption changes only after a successful save; an error number is returned as it came.
  if (const int error = SaveComposition(composition, path, pieceMidiPath, frontEnd.reporter)) return error;
  frontEnd.view.SetCaption(ShowFileInCaption(path));
  return 0;
}

int LoadCompositionCommand(Composition& composition, const std::string& path, const AppPaths& paths,
                           const FrontEnd& frontEnd) {
  frontEnd.player.ClosePlayer();
  // The mark is set before reading, so even a failed or partial load counts as not yet composed.
  frontEnd.changes.MarkSettingsChanged();
  bool settingsRead = false;
  const int result = LoadComposition(composition, path, frontEnd.reporter, &settingsRead);
  const std::string companion = CompanionMidiPath(path);
  // The companion is copied only after a full load; a failed copy returns its error at once, which
  // skips the caption update.
  if (result == 0 && FileExists(companion)) {
    if (const int error = CopyFileReported(companion, paths.tempMidiPath, frontEnd.reporter)) return error;
    frontEnd.player.OpenPlayer(paths.tempMidiPath);
  }
  // The caption follows settingsRead, not result, so a load that failed in the orchestration block
  // still names the file.
  if (settingsRead) frontEnd.view.SetCaption(ShowFileInCaption(path));
  return result;
}

std::string KeepDamagedFile(const std::string& path) {
  if (!FileExists(path)) return {};
  const std::string kept = path + ".damaged";
  // When the move fails, an empty string is returned, the same as when there is no file.
  return RenameFileReplacing(path, kept) ? kept : std::string();
}

int LoadOrchestrationCommand(OrchestrationSettings& orchestration, const std::string& path,
                             const FrontEnd& frontEnd) {
  frontEnd.changes.MarkSettingsChanged();
  return LoadOrchestrationFile(orchestration, path, frontEnd.reporter);
}

}  // namespace tessello
