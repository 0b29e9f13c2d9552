// Reads a written MIDI file back through an independent parser (python3-mido).
#pragma once

#include <string>
#include <vector>

namespace tessello::testing {

struct MidoTrack {
  std::string name;  // spaces as '_', "-" when unnamed
  bool endsWithEndOfTrack = false;
  int setupEvents = 0;  // program and controller events at time 0 before anything else
  int tempo = 0;        // microseconds per quarter note, 0 when none
  std::vector<int> notes;
};

struct MidoFile {
  bool read = false;
  std::string error;
  int type = -1;
  int division = 0;
  std::vector<MidoTrack> tracks;
};

bool MidoAvailable();
MidoFile ReadWithMido(const std::string& path);

// The faults tests/tools/smf_check.py finds in the file; empty when it passes.
std::string SmfFaults(const std::string& path);

}  // namespace tessello::testing
