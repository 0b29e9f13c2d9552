// Auto Pan: spreads the playing tracks across the stereo field, highest
// pitches to the right, drum kits in the centre.
#pragma once

#include <vector>

#include "model/settings.h"

namespace tessello {

struct PanAssignment {
  int row;
  int pan;
};

// The pans Auto Pan writes, in the order it writes them. Only the visible
// rows take part; rows that are off keep their pans and are not listed.
std::vector<PanAssignment> AssignDefaultPans(const OrchestrationSettings& orchestration);

}  // namespace tessello
