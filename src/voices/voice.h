// A note sequence: three byte strings of equal length, one byte per event.
#pragma once

#include <cstdint>
#include <vector>

namespace tessello {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int RestPitch = 128;

struct Voice {
  Bytes pitches;
  Bytes velocities;
  Bytes durations;

  int size() const { return static_cast<int>(pitches.size()); }
  bool empty() const { return pitches.empty(); }
  // Emptied with its room kept, for a buffer filled again and again.
  void Clear() {
    pitches.clear();
    velocities.clear();
    durations.clear();
  }
  void Append(int pitch, int duration, int velocity) {
    pitches.push_back(static_cast<std::uint8_t>(pitch));
    durations.push_back(static_cast<std::uint8_t>(duration));
    velocities.push_back(static_cast<std::uint8_t>(velocity));
  }
  // Room for `events` events in all three lists, for a voice built by appends.
  void Reserve(std::size_t events) {
    pitches.reserve(events);
    velocities.reserve(events);
    durations.reserve(events);
  }
  bool operator==(const Voice&) const = default;
};

inline const Voice EmptyVoice{};

// Measuring, cleaning, cutting, joining and moving voices. All pure.
int VoiceDuration(const Voice& voice);
Voice DropSilentNotes(const Voice& voice);
void DropSilentNotesInPlace(Voice& voice);
Voice TieRepeatedNotes(const Voice& voice);
// Quarter rests (and a shorter last one) filling `length`, into a caller's buffer.
void MakeRestInto(int length, Voice& out);
Voice JoinVoices(const Voice& a, const Voice& b);
Voice FirstNotes(const Voice& voice, int n);
void KeepFirstNotes(Voice& voice, int n);  // FirstNotes without a copy
Voice LastNotes(const Voice& voice, int n);
Voice FitDuration(const Voice& voice, int length);
Voice TransposeVoice(const Voice& voice, int semitones);
void TransposeInPlace(Voice& voice, int semitones);  // the same move, without a copy
// A pitch byte moved by semitones, by octaves back into 0-127; a rest stays.
std::uint8_t TransposedPitch(std::uint8_t pitch, int semitones);
void ReverseInPlace(Voice& voice);
Voice StretchByBars(const Voice& voice, int beatsPerBar);
void StretchByBarsInPlace(Voice& voice, int beatsPerBar);
Voice CadenceNote(const Voice& voice, int mode);
void CadenceNoteInPlace(Voice& voice, int mode);

}  // namespace tessello
