/*
 * Chooses a SoundFont path and reads and writes the playback section of the per-user settings
 * file. FindSoundFont tries the user's choice, then fixed names under the sounds folder, then a
 * recursive search. Loading and saving go through IniSection and WithIniSection so other sections
 * are kept. Saving writes a temporary file and renames it over the target.
 */
#include "playback/sound_font.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/ini_text.h"

namespace tessello {
namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& path) {
  std::error_code error;
  // The error_code overload gives false on an error instead of throwing.
  return fs::is_regular_file(path, error);  // follows the alternatives symlink
}

bool IsSoundFontName(const fs::path& path) {
  std::string ext = path.extension().string();
  // Case is folded, so .SF2 matches too; the unsigned char parameter keeps negative chars away
  // from tolower.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".sf2" || ext == ".sf3";
}

std::string FirstSoundFontUnder(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  // Unreadable folders are skipped; any other error ends the walk, keeping what was found so far.
  // A missing root yields nothing.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (IsSoundFontName(it->path()) && IsFile(it->path())) found.push_back(it->path());
  }
  if (found.empty()) return {};
  // The lexicographically smallest path wins, whatever the directory order: "a/x.sf2" comes before
  // "b/a.sf2".
  return std::min_element(found.begin(), found.end())->string();
}

// The whole file; empty when it is missing or unreadable.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

SoundFontChoice FindSoundFont(const std::string& userChoice, const std::string& soundsFolder) {
  // A missing user choice falls through to the search; the message names it only if nothing is
  // found.
  if (!userChoice.empty() && IsFile(userChoice)) return {userChoice, {}};
  const fs::path root(soundsFolder);
  for (const fs::path& candidate :
       {root / "sf2" / "default-GM.sf2", root / "sf3" / "default-GM.sf3",
        root / "sf2" / "FluidR3_GM.sf2", root / "sf3" / "FluidR3_GM.sf3"}) {
    if (IsFile(candidate)) return {candidate.string(), {}};
  }
  if (std::string any = FirstSoundFontUnder(root); !any.empty()) return {any, {}};
  std::string message = "no SoundFont found: install timgm6mb-soundfont or fluid-soundfont-gm";
  if (!userChoice.empty()) message = "SoundFont " + userChoice + " is missing; " + message;
  return {{}, message};
}

std::string PlaybackSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path folder;
  if (config && *config) {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    // With neither variable set, the folder is the relative ./.config.
    folder = fs::path(home && *home ? home : ".") / ".config";
  }
  return (folder / "tessello" / "settings.ini").string();
}

namespace {

// The internal synthesizer is the default: no line for it.
std::vector<std::pair<std::string, std::string>> PlaybackEntries(const PlaybackSettings& settings) {
  // The soundfont line is always written, even when empty. The other two lines appear only when
  // not the default, so a load gives the same settings back.
  std::vector<std::pair<std::string, std::string>> entries{{"soundfont", settings.soundFont}};
  if (!settings.midiOutput.empty()) entries.emplace_back("midioutput", settings.midiOutput);
  if (settings.jackAudio) entries.emplace_back("audiooutput", "jack");
  return entries;
}

}  // namespace

PlaybackSettings LoadPlaybackSettings(const std::string& path) {
  PlaybackSettings settings;
  // An unreadable file gives empty text, no entries and the defaults. A key that repeats ends with
  // its last value.
  for (const auto& [key, value] : IniSection(ReadText(path), "playback")) {
    if (key == "soundfont") settings.soundFont = value;
    if (key == "midioutput") settings.midiOutput = value;
    // Any value other than "jack" means the default driver.
    if (key == "audiooutput") settings.jackAudio = value == "jack";
  }
  return settings;
}

bool SavePlaybackSettings(const PlaybackSettings& settings, const std::string& path) {
  std::error_code error;
  // A failure here is not checked on its own; it shows up when the temporary file cannot be
  // written.
  fs::create_directories(fs::path(path).parent_path(), error);
  // The file holds the window's choices too: only the playback section is rewritten.
  const std::string text = WithIniSection(ReadText(path), "playback", PlaybackEntries(settings));
  // Written beside the target and renamed over it, so a failed write keeps the old file.
  const std::string temporary = path + ".tmp";
  {
    // trunc empties any leftover temporary file.
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    // Flushed so that a failed write sets the stream state before it is checked.
    out.flush();
    if (!out) {
      fs::remove(temporary, error);
      return false;
    }
  }
  // On failure, the old file stays and the temporary is removed.
  fs::rename(temporary, path, error);
  if (!error) return true;
  fs::remove(temporary, error);
  return false;
}

}  // namespace tessello
