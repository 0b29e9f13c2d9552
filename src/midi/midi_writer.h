// Standard MIDI File output: format 1, 96 ticks per quarter note.
#pragma once

#include <string>

#include "engine/compose_context.h"
#include "engine/compose_host.h"

namespace tessello {

void ResetMidiTracks(ComposeContext& context);
Bytes EncodeDelta(int units);
// Returns false when interrupted.
bool AppendVoiceEvents(ComposeContext& context, ComposeHost& host);
// The file's bytes as WriteMidiFile writes them.
Bytes MidiFileBytes(const ComposeContext& context);
// True when the file was not completed (and SettingsChanged was marked on failure).
bool WriteMidiFile(const std::string& path, const ComposeContext& context, ComposeHost& host);

}  // namespace tessello
