/*
 * Normalizes what the file dialogs pass in, namely the extension a dialog offers and the path of a
 * chosen file, which always ends in that extension and, when saving, has its folder created first.
 */
#include "persistence/file_commands.h"

#include <filesystem>
#include <system_error>

#include "model/numbers.h"

namespace tessello {

std::string DialogExtension(std::string_view extension) {
  std::string ext(TrimSpaces(extension));
  // Only ASCII letters are lowered: "CMP" gives "cmp", " Orc " gives "orc" and "json" gives an
  // empty string.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext.size() == 3 ? ext : std::string();
}

std::string ForceExtension(const std::string& path, std::string_view extension) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // A dot before the last '/' belongs to a folder, not to the name.
  const std::string stem = dot != std::string::npos && dot >= nameStart ? path.substr(0, dot) : path;
  return stem + "." + std::string(extension);
}

void EnsureFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // No slash means the current folder and a slash at 0 means the root, and neither needs creating.
  // The error code keeps create_directories from throwing.
  if (slash == std::string::npos || slash == 0) return;
  std::error_code ec;
  std::filesystem::create_directories(path.substr(0, slash), ec);
}

std::string ChosenFilePath(const std::string& name, std::string_view extension, bool forSaving) {
  if (name.empty()) return {};
  if (forSaving) EnsureFolder(name);
  return ForceExtension(name, extension);
}

}  // namespace tessello
