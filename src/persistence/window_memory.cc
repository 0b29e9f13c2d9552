/*
 * Loads and saves the window's settings section. A load reads the whole file, walks that section's
 * key/value pairs and keeps only values that pass their checks, leaving defaults otherwise. A save
 * builds the entries anew, reads the current file text again just before writing, and writes
 * WithIniSection's result through AtomicFileWriter. Entries whose text holds a line break are left
 * out.
 */
#include "persistence/window_memory.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "model/ini_text.h"
#include "persistence/os_files.h"

namespace tessello {

namespace {

constexpr const char* Section = "window";

std::string SettingsText(const std::string& path) {
  std::string text;
  // Any read failure, a missing file included, gives empty text, so a load falls back to the
  // defaults.
  return ReadWholeFile(path, text) == 0 ? text : std::string();
}

// A value out of range or misspelt keeps the default.
void ReadExportChoice(const std::string& key, const std::string& value, AudioExportMemory& memory) {
  const char* end = value.data() + value.size();
  if (key == "export-format" && !value.empty()) {
    memory.format = value;
  } else if (key == "export-rate") {
    int rate = 0;
    // Requiring next == end rejects trailing text such as "48000Hz"; a rate of 0 means the
    // format's own rate.
    const auto [next, error] = std::from_chars(value.data(), end, rate);
    if (error == std::errc() && next == end && (rate == 0 || rate == 44100 || rate == 48000 || rate == 96000))
      memory.sampleRate = rate;
  } else if (key == "export-loudness") {
    double loudness = 0.0;
    const auto [next, error] = std::from_chars(value.data(), end, loudness);
    // The bounds are inclusive: "-70" and "0" pass, "0.5" does not.
    if (error == std::errc() && next == end && loudness >= -70.0 && loudness <= 0.0) memory.loudness = loudness;
  } else if (key == "export-normalise" && (value == "0" || value == "1")) {
    memory.normalise = value == "1";
  } else if (key == "export-stems" && (value == "0" || value == "1")) {
    memory.stems = value == "1";
  } else if (key == "export-stems-folder") {
    // The folder is taken as it stands, so an empty value clears it.
    memory.stemsFolder = value;
  }
}

void WriteExportChoices(const AudioExportMemory& memory, IniEntries& entries) {
  char loudness[32];
  // to_chars with no precision gives the shortest text that reads back as the same double, so
  // -16.0 is written as "-16".
  const auto written = std::to_chars(loudness, loudness + sizeof loudness, memory.loudness);
  entries.emplace_back("export-format", memory.format);
  entries.emplace_back("export-rate", std::to_string(memory.sampleRate));
  entries.emplace_back("export-normalise", memory.normalise ? "1" : "0");
  entries.emplace_back("export-loudness", std::string(loudness, written.ptr));
  // The stems folder is not written here; SaveWindowMemory adds it only when it is set.
  entries.emplace_back("export-stems", memory.stems ? "1" : "0");
}

}  // namespace

WindowMemory LoadWindowMemory(const std::string& settingsPath) {
  WindowMemory memory;
  for (const auto& [key, value] : IniSection(SettingsText(settingsPath), Section)) {
    // Empty recent entries and those past RecentCompositionCount are dropped; a later folder key
    // overrides an earlier one, and unknown keys go to ReadExportChoice, which ignores them.
    if (key == "recent" && !value.empty() && memory.recentCompositions.size() < RecentCompositionCount)
      memory.recentCompositions.push_back(value);
    else if (key == "folder")
      memory.lastFolder = value;
    else
      ReadExportChoice(key, value, memory.audioExport);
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
  // Nothing to remember until an export has been made with other choices.
  if (!(memory.audioExport == AudioExportMemory{}) && fits(memory.audioExport.format)) {
    // Reached only when the format fits, so a format holding a line break drops every export
    // choice with it.
    WriteExportChoices(memory.audioExport, entries);
    if (!memory.audioExport.stemsFolder.empty() && fits(memory.audioExport.stemsFolder))
      entries.emplace_back("export-stems-folder", memory.audioExport.stemsFolder);
  }
  std::error_code error;
  // The error code is not checked here; the result depends only on the writer's steps.
  std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path(), error);
  AtomicFileWriter writer(settingsPath);
  return writer.Open() == 0 &&
         writer.Write(WithIniSection(SettingsText(settingsPath), Section, entries)) == 0 && writer.Commit() == 0;
}

void RememberRecent(std::vector<std::string>& recent, const std::string& path) {
  ForgetRecent(recent, path);
  recent.insert(recent.begin(), path);
  // With eight listed, remembering a new path drops the oldest, while remembering the third moves
  // it to the front and leaves the count unchanged.
  if (recent.size() > RecentCompositionCount) recent.resize(RecentCompositionCount);
}

void ForgetRecent(std::vector<std::string>& recent, const std::string& path) {
  // Every equal copy is removed, not only the first.
  recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
}

}  // namespace tessello
