// Which SoundFont the player and the audio export use, and the per-user
// settings file that remembers the user's choice.
#pragma once

#include <string>

namespace tessello {

struct SoundFontChoice {
  std::string path;     // empty when none was found
  std::string message;  // why none was found (names the Debian package)
};

// The user's choice when it exists, else default-GM.sf2, then FluidR3_GM, then
// the first .sf2/.sf3 found under the sounds folder (in name order).
SoundFontChoice FindSoundFont(const std::string& userChoice,
                              const std::string& soundsFolder = "/usr/share/sounds");

struct PlaybackSettings {
  std::string soundFont;  // empty: choose automatically
  std::string midiOutput;  // empty: the internal synthesizer, else a MIDI port's name
  bool jackAudio = false;  // the internal synthesizer through JACK audio rather than the default driver
};

// $XDG_CONFIG_HOME/tessello/settings.ini, else ~/.config/tessello/settings.ini.
std::string PlaybackSettingsPath();

// A missing or unreadable file gives the defaults.
PlaybackSettings LoadPlaybackSettings(const std::string& path = PlaybackSettingsPath());
// False when the file could not be written.
bool SavePlaybackSettings(const PlaybackSettings& settings,
                          const std::string& path = PlaybackSettingsPath());

}  // namespace tessello
