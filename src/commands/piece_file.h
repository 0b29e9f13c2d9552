// Writing the composed piece as a Standard MIDI File.
#pragma once

#include <string>

#include "engine/compose_context.h"
#include "engine/interruption.h"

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
MidiWrite WriteMidiFile(const std::string& path, const ComposeContext& context, Interruption& interruption);

}  // namespace tessello
