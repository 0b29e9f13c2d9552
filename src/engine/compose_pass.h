#pragma once

#include "engine/compose_context.h"
#include "engine/interruption.h"

namespace tessello {

// The whole piece from the working tables and the fine seed. Returns false
// when interrupted (no events converted).
bool ComposePass(ComposeContext& context, Interruption& interruption, float fineSeed);

}  // namespace tessello
