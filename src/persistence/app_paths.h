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

// The per-user data folder that holds temp.mid and default.cmp:
// $XDG_DATA_HOME/tessello when that is an absolute path, else
// ~/.local/share/tessello; created on demand.
std::string UserDataFolder();

// The folder of the running executable; empty when it cannot be read.
std::string ExecutableFolder();

// Earlier versions kept default.cmp and its companion default.mid beside the
// executable. Copies them into dataFolder when it has no default.cmp yet;
// never overwrites. True when default.cmp was taken over.
bool TakeOverOldWorkingFiles(const std::string& oldFolder, const std::string& dataFolder);

// Readies the data folder before the window loads default.cmp: takes the old
// files over, else gives a folder without default.cmp the text of a new
// composition, so a first start opens on the defaults without an error box.
enum class DataFolderStart { AsItWas, TookOver, WroteDefaults };
DataFolderStart PrepareDataFolder(const std::string& oldFolder, const std::string& dataFolder,
                                  const std::string& newCompositionText);

// The user guide beside the executable (a build folder), else in
// ../share/tessello relative to it (an installed program). When neither
// exists, the installed location, so a message can name it.
std::string HelpFilePath(const std::string& executableFolder);

}  // namespace tessello
