// The note-string field as typed or loaded: any bytes, any line breaks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "notestrings/note_strings.h"

namespace tessello::fuzz {
namespace {

void CheckVoice(const Voice& voice, int velocity) {
  FUZZ_REQUIRE(voice.velocities.size() == voice.pitches.size());
  FUZZ_REQUIRE(voice.durations.size() == voice.pitches.size());
  int lowestNote = RestPitch;
  for (int i = 0; i < voice.size(); ++i) {
    FUZZ_REQUIRE(voice.velocities[i] == static_cast<std::uint8_t>(velocity));
    FUZZ_REQUIRE(voice.durations[i] >= 6);  // the shortest value is a sixteenth
    if (voice.pitches[i] < RestPitch && voice.pitches[i] < lowestNote) lowestNote = voice.pitches[i];
  }
  // A motif is relative: its lowest note is 0 whenever it has a note.
  FUZZ_REQUIRE(lowestNote == RestPitch || lowestNote == 0);
}

}  // namespace

int FuzzNoteStrings(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int velocity = data[0] & 0x7F;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto strings = ParseNoteStrings(text, true, velocity);
  FUZZ_REQUIRE(static_cast<int>(strings.size()) <= MaxNoteStrings);
  for (const Voice& voice : strings) {
    FUZZ_REQUIRE(!voice.empty());
    CheckVoice(voice, velocity);
  }
  FUZZ_REQUIRE(ParseNoteStrings(text, false, velocity).empty());

  CheckVoice(ParseNoteString(text, velocity), velocity);
  return 0;
}

}  // namespace tessello::fuzz

TESSELLO_FUZZ_ENTRY(FuzzNoteStrings)
