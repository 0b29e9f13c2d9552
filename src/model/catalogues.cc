/*
 * Turns a scale's note names into semitone offsets from C. The names come from the bracketed part
 * of a catalogue entry, or else from the user's scale text, with the twelve chromatic notes as the
 * fallback.
 */
#include "model/catalogues.h"

#include <string>

#include "model/numbers.h"

namespace tessello {

std::vector<int> ScaleOffsets(std::string_view entryText, std::string_view userScale) {
  std::string notes;
  if (const auto bracket = entryText.find('['); bracket != std::string_view::npos) {
    notes = std::string(entryText.substr(bracket + 1));
    if (!notes.empty()) notes.pop_back();
  } else {
    notes = ToUpper(TrimSpaces(userScale));
    if (notes.empty()) notes = "C C# D D# E F F# G G# A A# B";
  }
  // Each letter's position in this text is its semitone: C 0, D 2, E 4, F 5, G 7, A 9, B 11. A
  // following sharp adds one, so "F#" gives 6 and "B#" gives 12.
  constexpr std::string_view NoteTable = "C D EF G A B";
  std::vector<int> offsets;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (notes[i] == ' ') continue;
    const auto position = NoteTable.find(notes[i]);
    int offset = position == std::string_view::npos || notes[i] == ' ' ? -1 : static_cast<int>(position);
    if (i + 1 < notes.size() && notes[i + 1] == '#') {
      ++offset;
      ++i;
    }
    offsets.push_back(offset);
  }
  return offsets;
}

std::vector<int> ScaleOffsets(int entry, std::string_view userScale) {
  return ScaleOffsets(ScaleCatalogue.at(entry), userScale);
}

}  // namespace tessello
