// Counting what a piece plays, from the event bytes the file holds.
#pragma once

#include "midi/event_buffers.h"

namespace tessello {

// Note-on events with a velocity above 0 in every track buffer: the notes a
// player sounds (a trailing rest's silent pair is not one).
long CountNotes(const MidiEventBuffers& buffers);

}  // namespace tessello
