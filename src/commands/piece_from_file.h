// The piece of a MIDI file this program wrote (temp.mid, or a composition's
// companion), for showing before anything is composed in this run: its notes
// from the file, and its plan only where composing the same settings again
// gives the very same bytes.
#pragma once

#include <optional>
#include <string>

#include "commands/piece_notes.h"
#include "engine/interruption.h"
#include "model/settings.h"

namespace tessello {

// The notes of a Standard MIDI File of 96 ticks per quarter note: a track
// per "Track N" chunk, channel 10 drawn as drums. nullopt when the bytes are
// not such a file or are cut short.
std::optional<PieceNotes> ReadPieceNotes(const std::string& fileBytes);

// Composes the settings again, writing and playing nothing: the piece with
// its plan when its file would hold exactly `fileBytes`; nullopt when it
// would not, or when interrupted.
std::optional<PieceNotes> RecomposedPiece(Composition composition, const std::string& fileBytes,
                                          Interruption& interruption);

}  // namespace tessello
