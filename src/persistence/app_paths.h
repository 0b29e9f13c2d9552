#pragma once

#include <string>

namespace tessello {

// The program-wide paths: the working MIDI file and the default composition.
struct AppPaths {
  std::string programFolder;
  std::string tempMidiPath;
  std::string defaultCompositionPath;

  static AppPaths InFolder(const std::string& folder) {
    return {folder, folder + "/temp.mid", folder + "/default.cmp"};
  }
};

// The folder of the running executable when writable, else the per-user data
// folder ($XDG_DATA_HOME/tessello or ~/.local/share/tessello), created on demand.
std::string ProgramFolder();

}  // namespace tessello
