#include "persistence/window_memory.h"

#include <algorithm>
#include <filesystem>

#include "model/ini_text.h"
#include "persistence/os_files.h"

namespace tessello {

namespace {

constexpr const char* Section = "window";

std::string SettingsText(const std::string& path) {
  std::string text;
  return ReadWholeFile(path, text) == 0 ? text : std::string();
}

}  // namespace

WindowMemory LoadWindowMemory(const std::string& settingsPath) {
  WindowMemory memory;
  for (const auto& [key, value] : IniSection(SettingsText(settingsPath), Section)) {
    if (key == "recent" && !value.empty() && memory.recentCompositions.size() < RecentCompositionCount)
      memory.recentCompositions.push_back(value);
    else if (key == "folder")
      memory.lastFolder = value;
  }
  return memory;
}

bool SaveWindowMemory(const WindowMemory& memory, const std::string& settingsPath) {
  IniEntries entries;
  // A line break cannot be kept in one line of the file.
  const auto fits = [](const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; };
  for (const std::string& path : memory.recentCompositions)
    if (fits(path)) entries.emplace_back("recent", path);
  if (!memory.lastFolder.empty() && fits(memory.lastFolder)) entries.emplace_back("folder", memory.lastFolder);
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path(), error);
  AtomicFileWriter writer(settingsPath);
  return writer.Open() == 0 &&
         writer.Write(WithIniSection(SettingsText(settingsPath), Section, entries)) == 0 && writer.Commit() == 0;
}

void RememberRecent(std::vector<std::string>& recent, const std::string& path) {
  ForgetRecent(recent, path);
  recent.insert(recent.begin(), path);
  if (recent.size() > RecentCompositionCount) recent.resize(RecentCompositionCount);
}

void ForgetRecent(std::vector<std::string>& recent, const std::string& path) {
  recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
}

}  // namespace tessello
