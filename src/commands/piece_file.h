// Writing the composed piece as a Standard MIDI File.
#pragma once

#include <string>

#include "engine/compose_context.h"
#include "engine/interruption.h"
#include "persistence/os_files.h"

namespace tessello {

struct MidiWrite {
  enum class Outcome { Written, TempoTooLow, Failed, Interrupted };
  Outcome outcome = Outcome::Written;
  int error = 0;        // the file error number when Failed
  int systemError = 0;  // the system's errno behind it, when known

  bool unfinished() const { return outcome != Outcome::Written; }
};

// Writes a track chunk at a time through a temporary file: an interruption
// between chunks, or a failure, drops the unfinished file and the previous
// one stays. A write that does not complete for any reason other than an
// interruption marks the settings changed, so nothing is saved or played.
MidiWrite WriteMidiFile(const std::string& path, const ComposeContext& context, Interruption& interruption,
                        Durability durability = Durability::Synced);

// A copy of the piece at `piecePath` to hand to another program, in `folder`
// (created when missing): NAME.mid, or NAME-2.mid, NAME-3.mid... when a
// different piece holds the name already, since that program may still use
// it. 0 or the error number; the copy's path goes to `copyPath`.
int CopyPieceToHandOver(const std::string& piecePath, const std::string& folder, const std::string& name,
                        std::string& copyPath);

}  // namespace tessello
