// The notes of a track's event bytes, for showing what plays: read back from
// the same bytes the file is written from.
#pragma once

#include <cstdint>
#include <vector>

#include "voices/voice.h"

namespace tessello {

// 12 bytes: a nine-hour piece of half a million notes stays small.
struct EventNote {
  std::uint32_t startTick = 0;
  std::uint32_t lengthTicks = 0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  std::uint8_t channel = 0;
};

struct EventNotes {
  std::vector<EventNote> notes;  // by start tick
  std::uint32_t endTick = 0;     // the last event's tick
  std::uint32_t longest = 0;     // the longest note's length
  int program = -1;              // the first program change, -1 when none
  int channel = -1;              // the first channel event's channel, -1 when none
};

// Reads a track chunk's body (or a MidiEventBuffers entry). A note-off ends
// the earliest open note of its channel and pitch; a note-on of velocity 0
// is a note-off; notes left open end with the track. Reading stops at the
// first malformed byte or past 2^32 - 1 ticks, keeping what came before.
EventNotes ReadEventNotes(const Bytes& events);

}  // namespace tessello
