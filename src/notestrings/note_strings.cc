#include "notestrings/note_strings.h"

#include <algorithm>
#include <optional>

#include "model/numbers.h"

namespace tessello {

namespace {

constexpr std::string_view NoteLetters = "CDEFGABR";
constexpr int NoteValues[] = {0, 2, 4, 5, 7, 9, 11, RestPitch};
constexpr std::string_view DurationLetters = "STEQHW";
constexpr int DurationValues[] = {6, 8, 12, 24, 48, 96};
constexpr int DefaultDuration = 24;
constexpr int ByteMax = 255;

char Capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A value that leaves the byte range is held at 255 rather than wrapping.
int Saturate(int value) { return std::min(value, ByteMax); }

struct OpenNote {
  int pitch = 0;
  std::optional<int> duration;
};

}  // namespace

Voice ParseNoteString(std::string_view line, int normalVelocity) {
  Voice voice;
  std::optional<OpenNote> note;
  int lowest = 256;  // above every byte, so a string of rests only stays unshifted

  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const char capital = Capital(c);
    bool counted = false;

    if (!note) {
      if (const auto k = NoteLetters.find(capital); k != std::string_view::npos) {
        note = OpenNote{NoteValues[k], std::nullopt};
        counted = true;
      }
    }
    // The accidental, octave and duration tests all see a note opened by this
    // same character: "E" is also an eighth, a lone "b" is flattened at once.
    if (note && !note->duration) {
      if (c == '#') {
        note->pitch = Saturate(note->pitch + 1);
        counted = true;
      }
      if (c == 'b' && note->pitch > 0) {
        note->pitch -= 1;
        counted = true;
      }
      if (c >= '0' && c <= '9') {
        note->pitch = Saturate(note->pitch + 12 * (c - '0'));
        counted = true;
      }
      if (const auto k = DurationLetters.find(capital); k != std::string_view::npos) {
        note->duration = DurationValues[k];
        counted = true;
      }
    }
    if (note && note->duration && c == '.') {
      note->duration = Saturate(*note->duration * 3 / 2);
      counted = true;
    }

    // A character that does not belong to the open note ends it and is used up.
    if (note && (!counted || i + 1 == line.size())) {
      voice.Append(note->pitch, note->duration.value_or(DefaultDuration), normalVelocity);
      lowest = std::min(lowest, note->pitch);
      note.reset();
    }
  }

  // A motif, not a register: the lowest note becomes 0.
  for (auto& pitch : voice.pitches) {
    if (pitch < RestPitch) pitch = static_cast<std::uint8_t>(pitch - lowest);
  }
  return voice;
}

std::vector<Voice> ParseNoteStrings(std::string_view text, bool useNoteStrings, int normalVelocity) {
  std::vector<Voice> strings;
  if (!useNoteStrings) return strings;
  // Lines end at CR (the LF after it is ignored by the parser) or at a bare LF.
  while (!text.empty() && static_cast<int>(strings.size()) < MaxNoteStrings) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = TrimSpaces(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    Voice voice = ParseNoteString(line, normalVelocity);
    if (!voice.empty()) strings.push_back(std::move(voice));
  }
  return strings;
}

bool NoteStringKeyAccepted(char32_t character) {
  if (character < 32) return true;
  if (character > 127) return false;
  return NoteStringAlphabet.find(Capital(static_cast<char>(character))) != std::string_view::npos;
}

}  // namespace tessello
