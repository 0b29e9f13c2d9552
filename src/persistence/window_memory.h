// What the window remembers between sessions in the per-user settings file
// (its [window] section): the compositions opened last and the folder the
// file dialogs open in.
#pragma once

#include <string>
#include <vector>

namespace tessello {

inline constexpr std::size_t RecentCompositionCount = 8;

struct WindowMemory {
  std::vector<std::string> recentCompositions;  // newest first
  std::string lastFolder;
};

// A missing or unreadable file gives an empty memory.
WindowMemory LoadWindowMemory(const std::string& settingsPath);
// Rewrites the [window] section only; false when the file could not be written.
bool SaveWindowMemory(const WindowMemory& memory, const std::string& settingsPath);

// Puts `path` first, once, and keeps the newest RecentCompositionCount.
void RememberRecent(std::vector<std::string>& recent, const std::string& path);
void ForgetRecent(std::vector<std::string>& recent, const std::string& path);

}  // namespace tessello
