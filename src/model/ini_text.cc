/*
 * Reads and rewrites one named section of the settings text line by line. IniSection collects the
 * key=value lines that follow a matching header, up to the next header. WithIniSection copies
 * every line outside that section and writes the new entries where the first matching header
 * stood, or at the end.
 */
#include "model/ini_text.h"

namespace tessello {

namespace {

std::string_view Trim(std::string_view text) {
  // Carriage returns are trimmed too, so a line ending in CRLF leaves no CR in a key or value.
  const auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Calls `line` for each line without its line end.
template <typename Each>
void ForEachLine(std::string_view text, Each line) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// True for a "[name]" line, whose name goes to `name`.
bool IsHeader(std::string_view line, std::string_view& name) {
  const std::string_view trimmed = Trim(line);
  // The name inside the brackets is trimmed as well, so "[ name ]" matches "name".
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
  name = Trim(trimmed.substr(1, trimmed.size() - 2));
  return true;
}

}  // namespace

IniEntries IniSection(std::string_view text, std::string_view section) {
  IniEntries entries;
  bool inside = false;
  ForEachLine(text, [&](std::string_view line) {
    if (std::string_view name; IsHeader(line, name)) {
      // A second header with the same name turns collection back on, so its entries join those of
      // the first.
      inside = name == section;
      return;
    }
    const auto equals = line.find('=');
    if (!inside || equals == std::string_view::npos) return;
    entries.emplace_back(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
  });
  return entries;
}

std::string WithIniSection(std::string_view text, std::string_view section, const IniEntries& entries) {
  std::string body = "[" + std::string(section) + "]\n";
  for (const auto& [key, value] : entries) body += key + "=" + value + "\n";
  std::string out;
  bool inside = false;
  bool written = false;
  ForEachLine(text, [&](std::string_view line) {
    if (std::string_view name; IsHeader(line, name)) {
      inside = name == section;
      // Only the first matching header gets the new body. Every same-named section, header
      // included, is dropped.
      if (inside && !written) {
        out += body;
        written = true;
      }
      if (inside) return;
    }
    // Each kept line gets its own '\n', so the result always ends with a line end, and a CRLF line
    // keeps its CR.
    if (!inside) out.append(line).append("\n");
  });
  if (!written) out += body;
  return out;
}

}  // namespace tessello
