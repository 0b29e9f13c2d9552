// Settings the coarse seed chooses when their Auto flags are set.
#pragma once

#include <string>

#include "model/seeded_generator.h"
#include "model/settings.h"

namespace tessello {

inline constexpr std::string_view TempoTable = " 90100100110110110120120120120130130130140140160";

void AutoTempoAndStructure(CompositionSettings& settings, SeededGenerator& generator, float seed);
std::string MakeLetterStructure(SeededGenerator& generator, float seed, int n);
void AutoFormAndPalettes(CompositionSettings& settings, SeededGenerator& generator, float seed);

// The two ways a head motif of a generated structure string comes back: in the
// middle and at the end (texts of 12 or more), or at the end only (7 or more).
std::string RecurHeadInMiddleAndEnd(std::string text);
std::string RecurHeadAtEnd(std::string text);

}  // namespace tessello
