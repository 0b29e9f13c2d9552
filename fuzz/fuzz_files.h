// Scratch files for targets whose code under test reads from a path.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tessello::fuzz {

// A private folder, in memory where the system offers one, removed at exit.
inline const std::string& ScratchFolder() {
  struct Folder {
    Folder() {
      path = std::filesystem::is_directory("/dev/shm")
                 ? "/dev/shm/tessello-fuzz-XXXXXX"
                 : (std::filesystem::temp_directory_path() / "tessello-fuzz-XXXXXX").string();
      if (!::mkdtemp(path.data())) std::abort();
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  };
  static const Folder folder;
  return folder.path;
}

inline std::string ScratchPath(std::string_view name) { return ScratchFolder() + "/" + std::string(name); }

inline std::string WriteScratchFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchPath(name);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  return path;
}

// True for a text the line formats carry unchanged: no line break, and when
// read as an item, no comma, no surrounding blanks and no opening quote.
inline bool FitsOneLine(std::string_view text, bool readAsItem) {
  if (text.find_first_of("\r\n") != std::string_view::npos) return false;
  if (!readAsItem) return true;
  if (text.find(',') != std::string_view::npos) return false;
  if (!text.empty() && (text.front() == '"' || text.front() == ' ' || text.front() == '\t' ||
                        text.back() == ' ' || text.back() == '\t'))
    return false;
  return true;
}

// True when every line break is CR LF: the form a quoted text is read back in.
inline bool OnlyCrLfBreaks(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace tessello::fuzz
