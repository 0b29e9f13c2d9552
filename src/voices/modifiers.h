// The seventeen modifiers: pure reshapings of one track's voice for a section.
#pragma once

#include <string_view>

#include "voices/voice.h"

namespace tessello {

// What the modifiers read besides their arguments.
struct ModifierTiming {
  int beatsPerBar = 4;
  int tempo = 120;
};

// Interval classes from most to least consonant.
inline constexpr int ConsonanceOrder[12] = {0, 7, 5, 4, 8, 3, 9, 6, 10, 2, 11, 1};

// Dispatches modifier 1-17; any other number returns the voice unchanged.
// The context is a chord interval string or a scale string (one character per degree).
Voice ApplyModifier(const Voice& voice, int number, std::string_view context, const ModifierTiming& timing);

Voice PedalPoint(const Voice& voice, std::string_view context, const ModifierTiming& timing);
Voice PedalPointQuarters(const Voice& voice, std::string_view context);
Voice KeepScaleNotes(const Voice& voice, std::string_view context);
Voice FilterNotes(const Voice& voice, int mode);
Voice Arpeggiate(const Voice& voice, std::string_view context, int direction, bool shortFlag);
Voice Ornament(const Voice& voice, std::string_view context, bool shortFlag);
Voice Trill(const Voice& voice, std::string_view context, const ModifierTiming& timing);
Voice StepAndRepeat(const Voice& voice, std::string_view context);
Voice RepeatFigure(const Voice& voice, int n);

}  // namespace tessello
