/*
 * Each Voice is three parallel byte lists (pitches, velocities, durations), and every function
 * here keeps them the same length by editing all three together. The copying forms copy the voice
 * and then call the matching in-place form, so the two always agree. Durations are counted at 24
 * to a beat, as the rest and bar code shows. A pitch of RestPitch or above is a rest, which
 * transposing and cadences leave alone and which cleaning and tying give velocity 0.
 */
#include "voices/voice.h"

#include <algorithm>
#include <cstring>

namespace tessello {

namespace {

std::uint8_t ClampByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Needs first + count <= size; the same range is copied from each of the three lists.
Voice Slice(const Voice& voice, int first, int count) {
  Voice out;
  const auto from = voice.pitches.begin() + first;
  out.pitches.assign(from, from + count);
  out.velocities.assign(voice.velocities.begin() + first, voice.velocities.begin() + first + count);
  out.durations.assign(voice.durations.begin() + first, voice.durations.begin() + first + count);
  return out;
}

}  // namespace

// Eight durations a word: neighbours added into four 16-bit lanes (each at
// most 510), the lanes summed by a multiply into the top one (at most 2040).
int VoiceDuration(const Voice& voice) {
  constexpr std::uint64_t EvenBytes = 0x00FF00FF00FF00FFULL;
  const std::uint8_t* durations = voice.durations.data();
  const std::size_t events = voice.durations.size();
  std::uint64_t total = 0;
  std::size_t i = 0;
  for (; i + 8 <= events; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, durations + i, sizeof word);
    // Byte order does not matter here: every lane ends up in one sum, so the total is the same on
    // either endianness.
    const std::uint64_t pairs = (word & EvenBytes) + ((word >> 8) & EvenBytes);
    total += (pairs * 0x0001000100010001ULL) >> 48;
  }
  // Up to seven trailing events are added one by one; with 10 events, one word covers 0-7 and this
  // loop adds 8 and 9.
  for (; i < events; ++i) total += durations[i];
  return static_cast<int>(total);
}

Voice DropSilentNotes(const Voice& voice) {
  Voice out = voice;
  DropSilentNotesInPlace(out);
  return out;
}

// The event count is taken from pitches, so all three lists must already be the same length.
void DropSilentNotesInPlace(Voice& voice) {
  // Plain pointers: byte stores could otherwise alias the vectors' own pointers.
  std::uint8_t* pitches = voice.pitches.data();
  std::uint8_t* velocities = voice.velocities.data();
  std::uint8_t* durations = voice.durations.data();
  const std::size_t events = voice.pitches.size();
  std::size_t kept = 0;
  // kept never passes i, so each write lands on an event that has already been read, and the
  // compaction needs no second buffer.
  for (std::size_t i = 0; i < events; ++i) {
    const std::uint8_t duration = durations[i];
    if (duration < 1) continue;
    const std::uint8_t pitch = pitches[i];
    const std::uint8_t velocity = pitch < RestPitch ? velocities[i] : 0;
    pitches[kept] = pitch;
    durations[kept] = duration;
    velocities[kept] = velocity;
    ++kept;
  }
  // Only shrinking here, so the vectors keep their capacity.
  voice.pitches.resize(kept);
  voice.velocities.resize(kept);
  voice.durations.resize(kept);
}

// Runs of the same pitch merge into one event that keeps the first event's velocity, and rests
// merge with rests too; e.g. pitch 60 lasting 200 then 100 gives 300, over 255, so both events
// stay.
Voice TieRepeatedNotes(const Voice& voice) {
  // One pass over the events as DropSilentNotes leaves them.
  Voice out;
  out.Reserve(voice.pitches.size());
  for (int i = 0; i < voice.size(); ++i) {
    const int duration = voice.durations[i];
    if (duration < 1) continue;
    const int pitch = voice.pitches[i];
    if (!out.empty()) {
      const int sum = out.durations.back() + duration;
      if (pitch == out.pitches.back() && sum <= 255) {
        out.durations.back() = static_cast<std::uint8_t>(sum);
        continue;
      }
    }
    out.Append(pitch, duration, pitch < RestPitch ? voice.velocities[i] : 0);
  }
  return out;
}

// Output for length 60: two events of 24 and one of 12; zero or negative length leaves out empty.
void MakeRestInto(int length, Voice& out) {
  out.pitches.clear();
  out.velocities.clear();
  out.durations.clear();
  if (length <= 0) return;
  for (int k = length / 24; k > 0; --k) out.Append(RestPitch, 24, 0);
  if (const int rest = length % 24; rest > 0) out.Append(RestPitch, rest, 0);
}

Voice JoinVoices(const Voice& a, const Voice& b) {
  Voice out = a;
  out.pitches.insert(out.pitches.end(), b.pitches.begin(), b.pitches.end());
  out.velocities.insert(out.velocities.end(), b.velocities.begin(), b.velocities.end());
  out.durations.insert(out.durations.end(), b.durations.begin(), b.durations.end());
  return out;
}

Voice FirstNotes(const Voice& voice, int n) {
  if (n <= 0) return EmptyVoice;
  if (n >= voice.size()) return voice;
  return Slice(voice, 0, n);
}

// A negative n empties the voice; n at or over the size leaves it alone.
void KeepFirstNotes(Voice& voice, int n) {
  if (n >= voice.size()) return;
  const auto kept = static_cast<std::size_t>(n < 0 ? 0 : n);
  voice.pitches.resize(kept);
  voice.velocities.resize(kept);
  voice.durations.resize(kept);
}

Voice LastNotes(const Voice& voice, int n) {
  if (n <= 0) return EmptyVoice;
  if (n >= voice.size()) return voice;
  return Slice(voice, voice.size() - n, n);
}

// Trace: durations 24,24,24 with length 50 drop the last event (total 48, two left), then the new
// last event becomes 26; a lone event of 100 with length 60 becomes 60.
Voice FitDuration(const Voice& voice, int length) {
  int total = VoiceDuration(voice);
  if (total <= length) return EmptyVoice;
  Voice out = voice;
  while (total > length && out.size() >= 2) {
    total -= out.durations.back();
    out.pitches.pop_back();
    out.velocities.pop_back();
    out.durations.pop_back();
  }
  // Lengthen (or, for a lone long event, shorten) the last event to fill the gap.
  if (total != length) out.durations.back() = ClampByte(out.durations.back() + (length - total));
  return out;
}

Voice TransposeVoice(const Voice& voice, int semitones) {
  Voice out = voice;
  TransposeInPlace(out, semitones);
  return out;
}

// E.g. 120 + 12 = 132 folds back to 120, and 3 - 8 = -5 becomes 7.
std::uint8_t TransposedPitch(std::uint8_t pitch, int semitones) {
  if (pitch >= RestPitch) return pitch;
  int p = pitch + semitones;
  while (p < 0) p += 12;
  while (p > 127) p -= 12;
  return static_cast<std::uint8_t>(p);
}

void TransposeInPlace(Voice& voice, int semitones) {
  if (semitones == 0) return;
  for (auto& pitch : voice.pitches) pitch = TransposedPitch(pitch, semitones);
}

// All three lists are reversed together, so each event keeps its own pitch, velocity and duration.
void ReverseInPlace(Voice& voice) {
  std::reverse(voice.pitches.begin(), voice.pitches.end());
  std::reverse(voice.velocities.begin(), voice.velocities.end());
  std::reverse(voice.durations.begin(), voice.durations.end());
}

Voice StretchByBars(const Voice& voice, int beatsPerBar) {
  Voice out = voice;
  StretchByBarsInPlace(out, beatsPerBar);
  return out;
}

// Adds one unit of time per whole bar; with 4 beats a bar is 96, so a total of 200 gives 2 bars
// and the last duration grows by 2.
void StretchByBarsInPlace(Voice& voice, int beatsPerBar) {
  if (beatsPerBar < 1) return;
  int bars = VoiceDuration(voice) / (beatsPerBar * 24);
  if (bars < 1) return;
  // bars >= 1 needs a nonzero total, so the voice is not empty and back() is valid here.
  if (voice.durations.back() + bars <= 255) {
    voice.durations.back() = static_cast<std::uint8_t>(voice.durations.back() + bars);
    return;
  }
  // When the last duration would pass 255, the extra time goes into appended rests of 255 and a
  // final shorter rest.
  for (; bars >= 255; bars -= 255) voice.Append(RestPitch, 255, 0);
  if (bars > 0) voice.Append(RestPitch, bars, 0);
}

Voice CadenceNote(const Voice& voice, int mode) {
  Voice out = voice;
  CadenceNoteInPlace(out, mode);
  return out;
}

// Mode 0 moves the last note to the lowest multiple of 12 in its octave and mode 1 to seven above
// that; e.g. 64 becomes 60 or 67.
void CadenceNoteInPlace(Voice& voice, int mode) {
  if (voice.empty() || voice.durations.back() == 0 || voice.pitches.back() >= RestPitch) return;
  if (mode != 0 && mode != 1) return;
  const int octave = (voice.pitches.back() / 12) * 12;
  voice.pitches.back() = static_cast<std::uint8_t>(mode == 0 ? octave : octave + 7);
}

}  // namespace tessello
