// From the user's settings to the engine's working tables.
#pragma once

#include "engine/compose_context.h"
#include "model/settings.h"

namespace tessello {

// Also writes back the 0-127 range of every drum-kit track that is on.
void SetUpComposition(Composition& composition, ComposeContext& context);
void TransformNoteStrings(ComposeContext& context);

}  // namespace tessello
