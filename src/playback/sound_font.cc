#include "playback/sound_font.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tessello {
namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);  // follows the alternatives symlink
}

bool IsSoundFontName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".sf2" || ext == ".sf3";
}

std::string FirstSoundFontUnder(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (IsSoundFontName(it->path()) && IsFile(it->path())) found.push_back(it->path());
  }
  if (found.empty()) return {};
  return std::min_element(found.begin(), found.end())->string();
}

std::string Trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

SoundFontChoice FindSoundFont(const std::string& userChoice, const std::string& soundsFolder) {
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
    folder = fs::path(home && *home ? home : ".") / ".config";
  }
  return (folder / "tessello" / "settings.ini").string();
}

PlaybackSettings LoadPlaybackSettings(const std::string& path) {
  PlaybackSettings settings;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals));
    if (key == "soundfont") settings.soundFont = Trim(line.substr(equals + 1));
    if (key == "midioutput") settings.midiOutput = Trim(line.substr(equals + 1));
  }
  return settings;
}

bool SavePlaybackSettings(const PlaybackSettings& settings, const std::string& path) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  // Written beside the target and renamed over it, so a failed write keeps the old file.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "[playback]\nsoundfont=" << settings.soundFont << "\nmidioutput=" << settings.midiOutput << "\n";
    out.flush();
    if (!out) {
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, path, error);
  if (!error) return true;
  fs::remove(temporary, error);
  return false;
}

}  // namespace tessello
