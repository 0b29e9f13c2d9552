// Sizes shared by every layer, each defined once.
#pragma once

#include "model/settings.h"

namespace tessello {

// Note strings past this count are ignored.
inline constexpr int MaxNoteStrings = 257;

// The engine holds one code value per structure field; characters past this are not used.
inline constexpr int MaxStructureFields = 101;

// A voiced chord: line 0 the melody, then one line per position of a playing track.
inline constexpr int ChordLineCount = TrackCount + 1;

}  // namespace tessello
