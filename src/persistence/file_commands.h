// The path rules of the file dialogs.
#pragma once

#include <string>
#include <string_view>

namespace tessello {

// The dialog's extension: trimmed, lower case; empty unless three characters.
std::string DialogExtension(std::string_view extension);

// Replaces the extension of the file name (after the last '/') by `extension`,
// or appends it: song.txt → song.cmp, song → song.cmp, my.songs/piece →
// my.songs/piece.orc.
std::string ForceExtension(const std::string& path, std::string_view extension);

// Creates the folder part of `path` (up to the last '/') when it does not
// exist yet. Failures are ignored: the save that follows reports them.
void EnsureFolder(const std::string& path);

// What a dialog returns for the name the user chose: empty stays empty;
// otherwise (after EnsureFolder, for a save dialog) the name with its
// extension forced.
std::string ChosenFilePath(const std::string& name, std::string_view extension, bool forSaving);

}  // namespace tessello
