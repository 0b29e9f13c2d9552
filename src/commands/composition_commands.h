// The file commands of a composition and its orchestration, shared by the
// window and tessello-cli.
#pragma once

#include <string>

#include "commands/front_end.h"
#include "model/settings.h"
#include "persistence/app_paths.h"

namespace tessello {

// The caption of a composition that has no file yet.
std::string NewCompositionCaption();

// Saves the settings and a copy of the piece at `pieceMidiPath` as the
// companion; the caption names the file once both are written. 0 or the
// error number.
int SaveCompositionCommand(const Composition& composition, const std::string& path,
                           const std::string& pieceMidiPath, const FrontEnd& frontEnd);

// Closes the player and counts the loaded settings as not yet composed, then
// reads the file; values read before a failure stay. On success the
// companion, if there is one, is copied to paths.tempMidiPath and opened in
// the player (not started). The caption names the file once the settings
// before the orchestration block were read. 0 or the error number.
int LoadCompositionCommand(Composition& composition, const std::string& path, const AppPaths& paths,
                           const FrontEnd& frontEnd);

// A composition file that failed to load would be overwritten by the next
// save: it is moved aside to PATH.damaged first, replacing an older one.
// The kept path; empty when there was no such file or it could not be moved.
std::string KeepDamagedFile(const std::string& path);

// Counts the loaded values as not yet composed, then reads.
int LoadOrchestrationCommand(OrchestrationSettings& orchestration, const std::string& path,
                             const FrontEnd& frontEnd);

}  // namespace tessello
