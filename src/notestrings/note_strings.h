// The note-string language: short user figures such as "C4Q D E. R G#H".
#pragma once

#include <string_view>
#include <vector>

#include "voices/voice.h"
#include "model/limits.h"

namespace tessello {

inline constexpr std::string_view NoteStringAlphabet = "CDEFGABR#0123456789STEQHW. ";

// One line into a voice; pitches relative to the lowest note.
Voice ParseNoteString(std::string_view line, int normalVelocity = 80);

// Every line of the field that gives at least one event, in order (at most
// 257 strings; a value above 255 is held at 255).
// Nothing when useNoteStrings is off.
std::vector<Voice> ParseNoteStrings(std::string_view text, bool useNoteStrings, int normalVelocity = 80);

// The typing filter of the note-string field.
bool NoteStringKeyAccepted(char32_t character);

}  // namespace tessello
