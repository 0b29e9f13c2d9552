#include "voices/voicing.h"

#include <algorithm>
#include <cmath>

#include "model/field_string.h"

namespace tessello {

namespace {

// Keeps an upper chord tone within a tritone of the tone it follows, by octaves,
// where the octave move stays inside the playable range.
int LeadVoice(int tone, int previous) {
  if (tone - previous > 6 && tone > 12) tone -= 12;
  if (previous - tone > 6 && tone < 24) tone += 12;
  return tone;
}

}  // namespace

int VoiceChord(const Voice& melody, float style, std::string_view chord, std::array<Voice, ChordLineCount>& chordVoices) {
  // Cleared rather than replaced: the lines keep their room from phrase to phrase.
  for (Voice& line : chordVoices) line.Clear();
  // Chord strings hold three or four tones; anything else is read as the nearer of the two.
  const int n = std::clamp(static_cast<int>(chord.size()) / 2, 3, 4);
  const int intervals[3] = {TwoCharacterNumber(chord, 2), TwoCharacterNumber(chord, 4), TwoCharacterNumber(chord, 6)};

  // Every line keeps the melody's rhythm and dynamics; only the pitches are chosen.
  const std::size_t events = melody.pitches.size();
  std::uint8_t* lines[4] = {};
  for (int line = 0; line < n; ++line) {
    Voice& voice = chordVoices[line];
    voice.durations.assign(melody.durations.begin(), melody.durations.end());
    voice.velocities.assign(melody.velocities.begin(), melody.velocities.end());
    voice.pitches.resize(events);
    lines[line] = voice.pitches.data();
  }
  // A plain pointer to the melody: the byte stores below could alias its vector.
  const std::uint8_t* melodyPitches = melody.pitches.data();
  for (int i = 1; i <= static_cast<int>(events); ++i) {
    const int p = melodyPitches[i - 1];
    if (p >= RestPitch) {
      for (int line = 0; line < n; ++line) lines[line][i - 1] = RestPitch;
      continue;
    }
    int tones[3] = {p + intervals[0], p + intervals[1], p + intervals[2]};
    // Every other chord is inverted when the style asks for it.
    if (i % 2 == 0 && style > 0.5f) {
      if (n == 3) {
        std::swap(tones[0], tones[1]);
      } else {
        std::rotate(tones, tones + 1, tones + 3);
      }
    }
    if (i >= 2) {
      for (int k = 1; k < n; ++k) tones[k - 1] = LeadVoice(tones[k - 1], lines[k][i - 2]);
    }
    lines[0][i - 1] = static_cast<std::uint8_t>(p);
    for (int k = 1; k < n; ++k) lines[k][i - 1] = static_cast<std::uint8_t>(tones[k - 1]);
  }
  return n;
}

Voice TransformVoice(const Voice& voice, int targets, int operations) {
  Voice out = voice;
  TransformVoiceInPlace(out, targets, operations);
  return out;
}

void TransformVoiceInPlace(Voice& voice, int targets, int operations) {
  DropSilentNotesInPlace(voice);
  if (targets & 1) {
    Bytes& x = voice.pitches;
    if (operations & 1) {
      // Mirror every pitch within the set of pitches used; a rest counts as the highest.
      bool present[256] = {};
      for (std::uint8_t pitch : x) present[pitch] = true;
      std::uint8_t used[256];
      int rank[256];
      int count = 0;
      for (int code = 0; code < 256; ++code) {
        if (present[code]) {
          rank[code] = count;
          used[count++] = static_cast<std::uint8_t>(code);
        }
      }
      for (auto& pitch : x) pitch = used[count - 1 - rank[pitch]];
    }
    if (operations & 2) std::reverse(x.begin(), x.end());
  }
  if ((targets & 2) && (operations & 2)) std::reverse(voice.durations.begin(), voice.durations.end());
}

Voice SplitEveryNth(const Voice& voice, int n) {
  if (n < 1) return voice;
  Voice out;
  for (int i = 1; i <= voice.size(); ++i) {
    const int p = voice.pitches[i - 1];
    const int d = voice.durations[i - 1];
    const int v = voice.velocities[i - 1];
    if ((i - 1) % n == n - 1 && d >= 9) {
      out.Append(p, d - d / 3, v);
      out.Append(p, d / 3, v);
    } else {
      out.Append(p, d, v);
    }
  }
  return out;
}

Voice AccentDownbeats(const Voice& voice, int beatsPerBar, int accentVelocity) {
  Voice out = voice;
  AccentDownbeatsInPlace(out, beatsPerBar, accentVelocity);
  return out;
}

void AccentDownbeatsInPlace(Voice& voice, int beatsPerBar, int accentVelocity) {
  if (beatsPerBar < 1) return;
  const int bar = beatsPerBar * 24;
  long long time = 0;
  for (int i = 0; i < voice.size(); ++i) {
    if (time % bar == 0) voice.velocities[i] = static_cast<std::uint8_t>(accentVelocity);
    time += voice.durations[i];
  }
}

Voice Humanize(const Voice& voice, SeededGenerator& generator) {
  Voice out = voice;
  HumanizeInPlace(out, generator);
  return out;
}

void HumanizeInPlace(Voice& voice, SeededGenerator& generator) { AccentAndHumanizeInPlace(voice, 0, 0, generator); }

namespace {

// std::nearbyint for |x| < 2^22 without a library call: adding 1.5 * 2^23
// leaves no fraction bits, rounding to nearest, ties to even.
inline float NearestWhole(float x) { return (x + 12582912.0f) - 12582912.0f; }

// A velocity softened after a rest, for every velocity a note can have.
struct SoftenedVelocities {
  std::uint8_t of[256];
  constexpr SoftenedVelocities() : of() {
    for (int v = 0; v < 256; ++v) {
      // floor(0.67 * v), in double as before: truncation is the floor here.
      of[v] = static_cast<std::uint8_t>(static_cast<int>(0.67 * v));
    }
  }
};
constexpr SoftenedVelocities Softened;

}  // namespace

// Runs for every event of the piece. The choices of each step are selects,
// not branches: a draw below 0.33 comes at random, and a mispredicted branch
// on it cost more than the rest of the step.
void AccentAndHumanizeInPlace(Voice& voice, int beatsPerBar, int accentVelocity, SeededGenerator& generator) {
  const std::uint8_t* pitches = voice.pitches.data();
  std::uint8_t* velocities = voice.velocities.data();
  std::uint8_t* durations = voice.durations.data();
  const int n = voice.size();
  if (n == 0) return;
  // A local copy: byte stores cannot alias it, so it stays in registers.
  SeededGenerator draws = generator;
  const int bar = beatsPerBar >= 1 ? beatsPerBar * 24 : 0;
  const auto accent = static_cast<std::uint8_t>(accentVelocity);
  int intoBar = 0;  // the time so far modulo the bar, kept without a division per note
  int previous = 0;  // the previous note's duration as humanizing left it
  for (int i = 1; i <= n; ++i) {
    // Accents go by the durations as they were: this note's is read before
    // its boundary moves (the previous one's moved a step ago).
    int duration = durations[i - 1];
    int velocity = velocities[i - 1];
    if (bar != 0) {
      velocity = intoBar == 0 ? accent : velocity;
      intoBar += duration;
      while (intoBar >= bar) intoBar -= bar;
    }

    const float x = draws.Draw();
    const float factor = 1.0f + 0.07f * (2.0f * x - 1.0f);
    // The product is at most 255 * 1.07: well inside NearestWhole's range.
    const float jittered = NearestWhole(static_cast<float>(velocity) * factor);
    velocity = static_cast<int>(std::clamp(jittered, 0.0f, 127.0f));

    // Now and then move the boundary with the previous note by one unit, keeping the total.
    // Compared as bits: the same choices as Draw() < 0.33f and < 0.5f, without the conversions.
    const bool nudge = draws.DrawBits() < SeededGenerator::Below(0.33f) && i >= 2;
    const int sigma = draws.PeekBits() < SeededGenerator::Below(0.5f) ? -1 : 1;
    draws.Skip(nudge);
    const int a = duration + sigma;
    const int b = previous - sigma;
    const bool moves = nudge & (duration > 1) & (previous > 1) & (a >= 1) & (a <= 255) & (b >= 1) & (b <= 255);
    // Masks again where a select would become a branch: sigma or nothing.
    const int shift = sigma & -static_cast<int>(moves);
    duration += shift;
    if (i >= 2) durations[i - 2] = static_cast<std::uint8_t>(previous - shift);
    previous = duration;

    // Soften a note entering after a rest; no later step changes its velocity.
    const bool entering = i >= 2 && pitches[i - 2] == RestPitch && pitches[i - 1] < RestPitch;
    const int soften = -static_cast<int>(entering);
    velocities[i - 1] = static_cast<std::uint8_t>((Softened.of[velocity] & soften) | (velocity & ~soften));
  }
  durations[n - 1] = static_cast<std::uint8_t>(previous);
  generator = draws;
}

Voice ApplyExpression(const Voice& voice, int expression) {
  Voice out;
  ApplyExpressionInto(voice, expression, out);
  return out;
}

void ApplyExpressionInto(const Voice& voice, int expression, Voice& out) {
  out.Clear();
  AppendWithExpression(voice, expression, 1, out);
}

namespace {

// Room for `more` events, growing by at least half each time so that a
// voice built by many appends is copied a few times, not at every append.
void MakeRoom(Voice& voice, std::size_t more) {
  const std::size_t needed = voice.pitches.size() + more;
  if (needed <= voice.pitches.capacity()) return;
  const std::size_t room = std::max(needed, voice.pitches.capacity() + voice.pitches.capacity() / 2);
  voice.pitches.reserve(room);
  voice.velocities.reserve(room);
  voice.durations.reserve(room);
}

// Events [from, to) of the voice appended again, `times` times.
void RepeatTail(Voice& voice, std::size_t from, int times) {
  const std::size_t length = voice.pitches.size() - from;
  if (times <= 0 || length == 0) return;
  MakeRoom(voice, length * static_cast<std::size_t>(times));
  for (Bytes* bytes : {&voice.pitches, &voice.velocities, &voice.durations}) {
    for (int r = 0; r < times; ++r) {
      const std::size_t end = bytes->size();
      bytes->resize(end + length);
      std::copy_n(bytes->data() + from, length, bytes->data() + end);
    }
  }
}

}  // namespace

void AppendWithExpression(const Voice& voice, int expression, int repeats, Voice& out) {
  if (repeats < 1) return;
  const std::size_t start = out.pitches.size();
  switch (expression) {
    case 0:
    case 1: {
      // Each event gives at most two: the room is made, written through
      // pointers, and cut to what was written.
      const std::size_t most = 2 * voice.pitches.size();
      MakeRoom(out, most * static_cast<std::size_t>(repeats));
      for (Bytes* bytes : {&out.pitches, &out.velocities, &out.durations}) bytes->resize(start + most);
      std::uint8_t* pitches = out.pitches.data() + start;
      std::uint8_t* velocities = out.velocities.data() + start;
      std::uint8_t* durations = out.durations.data() + start;
      // Read through plain pointers too: the byte stores could otherwise
      // alias the input's own vectors, which would be read again each event.
      const std::uint8_t* inPitches = voice.pitches.data();
      const std::uint8_t* inVelocities = voice.velocities.data();
      const std::uint8_t* inDurations = voice.durations.data();
      const std::size_t events = voice.pitches.size();
      // Detach the note: a short breath for normal (an eighth of it), half its length for staccato.
      const int gapShift = expression == 0 ? 3 : 1;
      std::size_t written = 0;
      for (std::size_t i = 0; i < events; ++i) {
        const int p = inPitches[i];
        const int d = inDurations[i];
        const int v = inVelocities[i];
        const bool detached = p < RestPitch && d >= 3;
        const int gap = std::max(2, d >> gapShift);
        pitches[written] = static_cast<std::uint8_t>(p);
        velocities[written] = static_cast<std::uint8_t>(v);
        durations[written] = static_cast<std::uint8_t>(detached ? d - gap : d);
        pitches[written + 1] = RestPitch;
        velocities[written + 1] = 0;
        durations[written + 1] = static_cast<std::uint8_t>(gap);
        // A silent event (no length) is dropped.
        written += static_cast<std::size_t>(d >= 1) + static_cast<std::size_t>(detached);
      }
      for (Bytes* bytes : {&out.pitches, &out.velocities, &out.durations}) bytes->resize(start + written);
      break;
    }
    case 2:
      MakeRoom(out, voice.pitches.size() * static_cast<std::size_t>(repeats));
      out.pitches.insert(out.pitches.end(), voice.pitches.begin(), voice.pitches.end());
      out.velocities.insert(out.velocities.end(), voice.velocities.begin(), voice.velocities.end());
      out.durations.insert(out.durations.end(), voice.durations.begin(), voice.durations.end());
      break;
    case 3: {
      const Voice tied = TieRepeatedNotes(voice);
      MakeRoom(out, tied.pitches.size() * static_cast<std::size_t>(repeats));
      out.pitches.insert(out.pitches.end(), tied.pitches.begin(), tied.pitches.end());
      out.velocities.insert(out.velocities.end(), tied.velocities.begin(), tied.velocities.end());
      out.durations.insert(out.durations.end(), tied.durations.begin(), tied.durations.end());
      break;
    }
    default: return;
  }
  RepeatTail(out, start, repeats - 1);
}

}  // namespace tessello
