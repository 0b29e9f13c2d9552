#pragma once

#include "engine/compose_context.h"
#include "engine/compose_host.h"

namespace tessello {

// The whole piece from the working tables and the fine seed. Returns false
// when interrupted (no events converted).
bool ComposePass(ComposeContext& context, ComposeHost& host, float fineSeed);

}  // namespace tessello
