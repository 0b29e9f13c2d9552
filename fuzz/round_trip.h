// What the text file formats carry unchanged, for the round-trip checks.
#pragma once

#include <string_view>

namespace tessello::fuzz {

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
