#include "midi/note_count.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The top bit of each byte of a word set where that byte is not zero.
std::uint64_t NonZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t High = 0x8080808080808080ULL;
  return (((word & Low7) + Low7) | word) & High;
}

std::uint64_t Word(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

std::size_t CountWrittenNotes(const Voice& voice, bool audible) {
  constexpr std::uint64_t High = 0x8080808080808080ULL;
  const std::uint8_t* pitches = voice.pitches.data();
  const std::uint8_t* velocities = voice.velocities.data();
  const std::uint8_t* durations = voice.durations.data();
  const std::size_t events = voice.pitches.size();
  std::size_t count = 0;
  std::size_t i = 0;
  // Eight events at a time; a pitch's top bit marks a rest.
  for (; i + 8 <= events; i += 8) {
    std::uint64_t marks = ~Word(pitches + i) & NonZeroBytes(Word(durations + i)) & High;
    if (audible) marks &= NonZeroBytes(Word(velocities + i));
    // One per marked byte, summed by a multiply into the top byte.
    count += static_cast<std::size_t>(((marks >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; i < events; ++i)
    count += (pitches[i] < RestPitch) & (durations[i] >= 1) & (!audible || velocities[i] > 0);
  return count;
}

long CountNotes(const std::array<Voice, TrackCount>& voices) {
  long notes = 0;
  for (const Voice& voice : voices) notes += static_cast<long>(CountWrittenNotes(voice, true));
  return notes;
}

long CountNotes(const MidiEventBuffers& buffers) {
  long notes = 0;
  for (const auto& track : buffers.tracks) notes += CountTrack(track);
  return notes;
}

}  // namespace tessello
