// From settings to the finished event buffers of a piece. The engine returns
// the piece in the context; writing, saving and playing it are commands.
#pragma once

#include <array>
#include <string>

#include "engine/compose_context.h"
#include "engine/interruption.h"
#include "model/settings.h"

namespace tessello {

// The three seeds as the engine uses them: coarse and medium reduced to
// -32766..32766, the fine seed as typed. A text that is not a finite single
// value reads as 0.
struct ReducedSeeds {
  float coarse = 0.0f;
  float medium = 0.0f;
  float fine = 0.0f;
};
ReducedSeeds ReduceSeeds(const std::array<std::string, 3>& seedTexts);

// Set-up, seeds, automatic settings (written into the composition), style,
// and the composition pass. The automatic choices are changes too: the
// interruption's flag is cleared after them, so only what happens from there
// on stops the Compose. Returns false when interrupted.
bool ComposeEvents(Composition& composition, ComposeContext& context, Interruption& interruption);

// How long the composed piece plays: its longest track at the piece's tempo.
double PieceSeconds(const ComposeContext& context);

}  // namespace tessello
