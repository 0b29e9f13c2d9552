#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/settings.h"

namespace tessello {

// Per-track event bytes exactly as they stand in the track chunk, without
// the name and end-of-track events. Index = track row + 1 (0 unused).
struct MidiEventBuffers {
  std::array<std::vector<std::uint8_t>, TrackCount + 1> tracks{};
};

}  // namespace tessello
