// Standard MIDI File output: format 1, 96 ticks per quarter note.
#pragma once

#include <string>

#include "midi/event_buffers.h"
#include "voices/voice.h"

namespace tessello {

// Below this the quarter note's length does not fit the tempo event.
inline constexpr int MinimumTempo = 4;

inline constexpr int TicksPerQuarter = 96;
inline constexpr int TicksPerUnit = 4;  // a voice's durations count 24 units to the quarter note
inline constexpr int BeatsPerBarInFile = 4;  // the file's time signature is 4/4

// The quarter note's length the tempo event of a file at this tempo holds.
int MicrosecondsPerQuarter(int tempo);

// A track's program, chorus, pan, reverb and volume events, clamped to valid bytes.
void AppendTrackSetup(Bytes& out, int channel, int program, int pan, int volume);

// The note events of a voice; a trailing rest is kept as a silent note pair.
void AppendVoice(Bytes& out, const Voice& voice, int channel);

// Header and conductor track; empty when the tempo is below MinimumTempo.
Bytes MidiFileStart(int tempo, const MidiEventBuffers& buffers);

// One named track chunk ("Track N") around the events of buffer N.
void AppendTrackChunk(Bytes& out, int bufferIndex, const Bytes& events);
// The same chunk in three parts, so that a writer can send the events from their own buffer.
Bytes TrackChunkHead(int bufferIndex, std::size_t eventBytes);
Bytes TrackChunkTail();

// The whole file; empty when the tempo is below MinimumTempo.
Bytes MidiFileBytes(int tempo, const MidiEventBuffers& buffers);
// The same into a caller's buffer, which keeps its room from piece to piece.
void MidiFileBytesInto(int tempo, const MidiEventBuffers& buffers, Bytes& out);

}  // namespace tessello
