// Counting what a piece plays, from the event bytes the file holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "midi/event_buffers.h"
#include "voices/voice.h"

namespace tessello {

// Note-on events with a velocity above 0 in every track buffer: the notes a
// player sounds (a trailing rest's silent pair is not one).
long CountNotes(const MidiEventBuffers& buffers);

// Events of a voice that the writer turns into a note pair: a pitch below
// RestPitch and a length of at least one. With `audible`, only those with a
// velocity above 0, so that over the voices a piece was written from this
// is CountNotes of its bytes, without reading them.
std::size_t CountWrittenNotes(const Voice& voice, bool audible);
long CountNotes(const std::array<Voice, TrackCount>& voices);

}  // namespace tessello
