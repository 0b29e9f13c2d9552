// From the sixteen track voices to the event bytes of the MIDI file: each
// track's set-up events, the melodic tracks folded into their ranges, then
// the notes.
#pragma once

#include "engine/compose_context.h"
#include "engine/interruption.h"

namespace tessello {

// Empties the event buffers and writes the set-up events of every row that is not disabled.
void ResetMidiTracks(ComposeContext& context);

// Appends each track's notes to its buffer. Returns false when interrupted.
bool AppendVoiceEvents(ComposeContext& context, Interruption& interruption);

// Folds every melodic track into its range, then converts the voices into
// events. Returns false when interrupted (nothing converted).
bool FitTracksToRanges(ComposeContext& context, Interruption& interruption);

}  // namespace tessello
