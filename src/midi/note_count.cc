#include "midi/note_count.h"

#include <cstddef>
#include <cstdint>

namespace tessello {

namespace {

// Skips a variable-length number; false past the end.
bool SkipNumber(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::uint32_t* value = nullptr) {
  std::uint32_t number = 0;
  while (at < bytes.size()) {
    const std::uint8_t byte = bytes[at++];
    number = (number << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) {
      if (value) *value = number;
      return true;
    }
  }
  return false;
}

long CountTrack(const std::vector<std::uint8_t>& bytes) {
  long notes = 0;
  std::size_t at = 0;
  // The writer never uses running status: every event names its status byte.
  while (at < bytes.size() && SkipNumber(bytes, at)) {
    if (at >= bytes.size()) break;
    const std::uint8_t status = bytes[at++];
    if (status == 0xFF) {
      std::uint32_t length = 0;
      ++at;  // the meta type
      if (!SkipNumber(bytes, at, &length)) break;
      at += length;
      continue;
    }
    const int kind = status & 0xF0;
    const std::size_t data = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (kind == 0x90 && at + 1 < bytes.size() && bytes[at + 1] > 0) ++notes;
    at += data;
  }
  return notes;
}

}  // namespace

long CountNotes(const MidiEventBuffers& buffers) {
  long notes = 0;
  for (const auto& track : buffers.tracks) notes += CountTrack(track);
  return notes;
}

}  // namespace tessello
