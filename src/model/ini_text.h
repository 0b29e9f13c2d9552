// The text of the per-user settings file: "[section]" headers followed by
// "key=value" lines. Several parts of the program keep a section each in the
// one file; each rewrites its own section and leaves the others as they were.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessello {

using IniEntries = std::vector<std::pair<std::string, std::string>>;

// The entries of one section in file order (a key may repeat), with the
// blanks around keys and values trimmed. Lines without '=' are skipped.
IniEntries IniSection(std::string_view text, std::string_view section);

// The text with the lines of one section replaced by `entries`, or with the
// section appended when the text has none. Every other line stays.
std::string WithIniSection(std::string_view text, std::string_view section, const IniEntries& entries);

}  // namespace tessello
