// Style parameters and rhythm tables: the character of a piece, from the coarse and medium seeds.
#pragma once

#include "engine/compose_context.h"

namespace tessello {

void ChooseStyleParameters(ComposeContext& context, float seed);
void ChooseRhythmTables(ComposeContext& context);  // reads context.formIndex
void VaryStyleParameters(ComposeContext& context, float seed);
int VaryWithinGroup(int x, SeededGenerator& generator);

}  // namespace tessello
