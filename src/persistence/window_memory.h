// What the window remembers between sessions in the per-user settings file
// (its [window] section): the compositions opened last, the folder the
// file dialogs open in and the choices of the last audio export.
#pragma once

#include <string>
#include <vector>

namespace tessello {

inline constexpr std::size_t RecentCompositionCount = 8;

// What File > Export Audio offers first: the choices made last time.
struct AudioExportMemory {
  std::string format = "wav16";  // a format name of the audio export
  int sampleRate = 0;            // 44100, 48000 or 96000; 0: the format's own
  bool normalise = true;
  double loudness = -16.0;       // LUFS, -70 to 0
  bool stems = false;
  std::string stemsFolder;
  bool operator==(const AudioExportMemory&) const = default;
};

struct WindowMemory {
  std::vector<std::string> recentCompositions;  // newest first
  std::string lastFolder;
  AudioExportMemory audioExport;
};

// A missing or unreadable file gives an empty memory.
WindowMemory LoadWindowMemory(const std::string& settingsPath);
// Rewrites the [window] section only; false when the file could not be written.
bool SaveWindowMemory(const WindowMemory& memory, const std::string& settingsPath);

// Puts `path` first, once, and keeps the newest RecentCompositionCount.
void RememberRecent(std::vector<std::string>& recent, const std::string& path);
void ForgetRecent(std::vector<std::string>& recent, const std::string& path);

}  // namespace tessello
