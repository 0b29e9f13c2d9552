/*
 * Reshapes one voice of a section by modifier number, with no random draws. ApplyModifier maps 1
 * to 17 onto pedal points, scale and mean filters, arpeggios, turns, trills, transposed repeats of
 * the head and repeated figures, chaining some of them. A pitch at or above RestPitch is a rest,
 * and 24 duration units make a beat. The context is read by character code, at positions counted
 * from 1.
 */
#include "voices/modifiers.h"

#include <algorithm>
#include <cmath>

#include "model/field_string.h"

namespace tessello {

namespace {

std::uint8_t ClampByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

int Code(std::string_view context, int position) {
  return static_cast<unsigned char>(context[static_cast<std::size_t>(position - 1)]);
}

// Position (from 1) of the first context character whose code is the pitch class; 0 when absent.
int DegreePosition(std::string_view context, int pitchClass) {
  for (int k = 1; k <= static_cast<int>(context.size()); ++k) {
    if (Code(context, k) == pitchClass) return k;
  }
  return 0;
}

// Rank of an interval class in ConsonanceOrder: 0 gives 1, 7 gives 2 and 1 gives 12.
int ConsonancePosition(int intervalClass) {
  for (int k = 0; k < 12; ++k) {
    if (ConsonanceOrder[k] == intervalClass) return k + 1;
  }
  return 12;
}

// Fades a piece of a figure towards the end of the note it replaces.
int FadedVelocity(int remaining, int duration, int velocity) {
  // A piece starting with the whole note left gets about 0.7 of the velocity, and one starting
  // halfway gets about 0.85.
  return static_cast<int>(std::floor((1.0 - (0.3 * remaining) / duration) * velocity));
}

// The tonic or dominant that sits best under the voice, held in bar- or quarter-long pieces.
Voice HoldPedal(const Voice& voice, std::string_view context, int pieceLength) {
  const Voice events = DropSilentNotes(voice);
  if (events.empty()) return EmptyVoice;

  // Each context code below 128 is scored by the summed consonance ranks of its intervals with
  // every event pitch. The lowest sum wins, ties go to the later code, and when no code qualifies
  // the choice stays 0.
  int best = 32767;
  int chosen = 0;
  for (unsigned char c : context) {
    if (c >= 128) continue;
    int score = 0;
    for (std::uint8_t p : events.pitches) score += ConsonancePosition(std::abs(p - c) % 12);
    if (score <= best) {
      best = score;
      chosen = c;
    }
  }
  const int m = chosen % 12;
  // The pedal is pitch 7 when the chosen pitch class lies from 4 to 9, else pitch 0.
  const int pedal = (m >= 4 && m <= 9) ? 7 : 0;

  int velocitySum = 0;
  for (std::uint8_t v : events.velocities) velocitySum += v;
  const int velocity = velocitySum / events.size();

  Voice out;
  for (int remaining = VoiceDuration(events); remaining >= 1;) {
    // Once fewer than two pieces are left, the rest becomes one piece, so no piece is shorter than
    // pieceLength unless the whole voice is: 100 units in 24s gives 24, 24, 24, 28.
    const int piece = remaining < 2 * pieceLength ? remaining : pieceLength;
    out.Append(pedal, ClampByte(piece), velocity);
    remaining -= piece;
  }
  return out;
}

}  // namespace

Voice ApplyModifier(const Voice& voice, int number, std::string_view context, const ModifierTiming& timing) {
  switch (number) {
    case 1: return PedalPoint(voice, context, timing);
    case 2: return Trill(PedalPoint(voice, context, timing), context, timing);
    case 3: return PedalPointQuarters(voice, context);
    case 4: return KeepScaleNotes(voice, context);
    case 5:
    case 6:
    case 7: {
      // A line whose long notes all move against the direction gets nothing on a
      // quarter-note grid; try again on the eighth-note grid.
      const int direction = number - 5;
      Voice first = Arpeggiate(voice, context, direction, false);
      if (first.pitches == voice.pitches) return Arpeggiate(first, context, direction, true);
      return first;
    }
    case 8: {
      Voice first = Ornament(voice, context, false);
      // The eighth-grid pass runs only when the first pass changed the pitches, and it works on
      // that already ornamented result.
      if (first.pitches != voice.pitches) return Ornament(first, context, true);
      return first;
    }
    case 9: return Trill(voice, context, timing);
    case 10:
    case 11:
    case 12:
    case 13: return FilterNotes(voice, number - 9);
    case 14: return StepAndRepeat(voice, context);
    case 15:
    case 16:
    case 17: return RepeatFigure(voice, number - 13);
    default: return voice;
  }
}

Voice PedalPoint(const Voice& voice, std::string_view context, const ModifierTiming& timing) {
  const int beats = timing.beatsPerBar < 1 ? 4 : timing.beatsPerBar;
  return HoldPedal(voice, context, beats * 24);
}

Voice PedalPointQuarters(const Voice& voice, std::string_view context) { return HoldPedal(voice, context, 24); }

Voice KeepScaleNotes(const Voice& voice, std::string_view context) {
  Voice out = DropSilentNotes(voice);
  for (auto& pitch : out.pitches) {
    // A note stays only when its pitch class appears among the context's codes.
    if (pitch < RestPitch && DegreePosition(context, pitch % 12) == 0) pitch = RestPitch;
  }
  return out;
}

Voice FilterNotes(const Voice& voice, int mode) {
  Voice out = DropSilentNotes(voice);
  // The mean pitch counts sounding notes only: with 60, 64 and 67 it is about 63.7, so mode 1
  // rests 64 and 67 and mode 2 rests 60. Rests pass unchanged, and modes outside 1 to 4 return the
  // cleaned voice.
  if (mode == 1 || mode == 2) {
    float sum = 0.0f;
    int count = 0;
    for (std::uint8_t p : out.pitches) {
      if (p >= RestPitch) continue;
      sum += static_cast<float>(p);
      ++count;
    }
    if (count == 0) return out;
    const float mean = sum / static_cast<float>(count);
    for (auto& pitch : out.pitches) {
      const float value = static_cast<float>(pitch);
      if (mode == 1 ? value > mean : value < mean) pitch = RestPitch;
    }
  } else if (mode == 3 || mode == 4) {
    if (out.empty()) return out;
    float sum = 0.0f;
    for (std::uint8_t d : out.durations) sum += static_cast<float>(d);
    // The mean duration counts every event, rests included.
    const float mean = sum / static_cast<float>(out.size());
    for (int i = 0; i < out.size(); ++i) {
      const float value = static_cast<float>(out.durations[i]);
      if (mode == 3 ? value > mean : value < mean) out.pitches[i] = RestPitch;
    }
  }
  return out;
}

Voice Arpeggiate(const Voice& voice, std::string_view context, int direction, bool shortFlag) {
  const Voice events = TieRepeatedNotes(voice);
  const int unit = shortFlag ? 12 : 24;
  // The quarter grid needs notes of 18 units and uses steps of 6; the eighth grid needs 9 and uses
  // 3. The first note, rests and shorter notes are copied as they are.
  const int minimum = (unit * 3) / 4;
  const int step = minimum / 3;
  const bool chordString = context.size() <= 8;
  const int length = static_cast<int>(context.size());
  const bool up = direction == 0 || direction == 2;
  const bool down = direction == 1 || direction == 2;

  Voice out;
  out.Reserve(3 * events.pitches.size());  // a note gives at most three
  int motion = 0;
  for (int i = 0; i < events.size(); ++i) {
    const int p = events.pitches[i];
    const int d = events.durations[i];
    const int v = events.velocities[i];
    if (i == 0 || p >= RestPitch || d < minimum) {
      out.Append(p, d, v);
      continue;
    }
    int a = 2;
    int b = 4;
    // A context of up to 8 characters is read as a chord interval string. Otherwise the offsets
    // are the next two scale degrees above the pitch class, and a degree that is missing or among
    // the last two keeps 2 and 4.
    if (chordString) {
      a = TwoCharacterNumber(context, 2);
      b = TwoCharacterNumber(context, 4);
    } else {
      const int pc = p % 12;
      const int k = DegreePosition(context, pc);
      if (k != 0 && k < length - 1) {
        a = Code(context, k + 1) - pc;
        b = Code(context, k + 2) - pc;
      }
    }
    // The last note follows the motion that led to it.
    if (i != events.size() - 1) motion = p - events.pitches[i - 1];

    const int v2 = static_cast<int>(std::floor(0.9 * v));
    const int v3 = static_cast<int>(std::floor(0.8 * v));
    // Example with level or rising motion on a 24-unit note of velocity 100: p for 6 at 100, p + a
    // for 6 at 90, p + b for 12 at 80. Falling motion starts at p + b and ends on p, and motion
    // against the allowed direction copies the note whole.
    if (up && motion >= 0) {
      out.Append(p, step, v);
      out.Append(p + a, step, v2);
      out.Append(p + b, d - 2 * step, v3);
    } else if (down && motion <= 0) {
      out.Append(p + b, step, v);
      out.Append(p + a, step, v2);
      out.Append(p, d - 2 * step, v3);
    } else {
      out.Append(p, d, v);
    }
  }
  return out;
}

Voice Ornament(const Voice& voice, std::string_view context, bool shortFlag) {
  const Voice events = TieRepeatedNotes(voice);
  const int unit = shortFlag ? 12 : 24;
  const int length = static_cast<int>(context.size());

  Voice out;
  out.Reserve(5 * events.pitches.size());  // a turn's four pieces and the rest of the note
  for (int i = 0; i < events.size(); ++i) {
    const int p = events.pitches[i];
    const int d = events.durations[i];
    const int v = events.velocities[i];
    if (p >= RestPitch || d < unit) {
      out.Append(p, d, v);
      continue;
    }
    int below = 2;
    int above = 2;
    // Neighbours come from the adjacent degrees when the degree has one on each side, else 2; a
    // pitch below its lower neighbour is left alone, so no pitch goes negative.
    if (const int k = DegreePosition(context, p % 12); k >= 2 && k < length) {
      below = Code(context, k) - Code(context, k - 1);
      above = Code(context, k + 1) - Code(context, k);
    }
    if (p < below) {
      out.Append(p, d, v);
      continue;
    }
    // A turn: main note, upper neighbour, main note, lower neighbour, then the rest held.
    for (int remaining = d, j = 0; remaining > 0; ++j) {
      // Example with unit 24: a 48-unit note becomes p, p + above, p, p − below at 6 units each,
      // then p for 24. A 24-unit note ends on its lower neighbour with its last 6.
      const int piece = (remaining >= unit / 2 && j < 4) ? unit / 4 : remaining;
      int pitch = p;
      if (j % 4 == 1) pitch = p + above;
      if (j % 4 == 3) pitch = p - below;
      out.Append(pitch, piece, FadedVelocity(remaining, d, v));
      remaining -= piece;
    }
  }
  return out;
}

Voice Trill(const Voice& voice, std::string_view context, const ModifierTiming& timing) {
  // The piece length follows the tempo so the trill keeps its speed in real time;
  // a very slow tempo would give pieces of 0 units, which could never end.
  const double raw = timing.tempo <= 0 ? 0.0 : std::floor(24.0 / ((110.0 / timing.tempo) * 6.0));
  const int piece = raw < 1.0 ? 1 : (raw > 255.0 ? 255 : static_cast<int>(raw));
  const Voice events = TieRepeatedNotes(voice);
  const int length = static_cast<int>(context.size());

  Voice out;
  for (int i = 0; i < events.size(); ++i) {
    const int p = events.pitches[i];
    const int d = events.durations[i];
    const int v = events.velocities[i];
    if (p >= RestPitch || d < 24) {
      out.Append(p, d, v);
      continue;
    }
    int upper = 2;
    if (const int k = DegreePosition(context, p % 12); k >= 2 && k < length) {
      upper = Code(context, k + 1) - Code(context, k);
    }
    // The trill starts on the upper note and alternates. Once fewer than two pieces are left, the
    // rest becomes one piece, so 24 units at 4 give six pieces.
    for (int remaining = d, j = 0; remaining >= 1;) {
      const int current = remaining >= 2 * piece ? piece : remaining;
      ++j;
      out.Append(j % 2 == 1 ? p + upper : p, current, FadedVelocity(remaining, d, v));
      remaining -= current;
    }
  }
  return out;
}

Voice StepAndRepeat(const Voice& voice, std::string_view context) {
  if (voice.empty()) return voice;
  const int total = VoiceDuration(voice);
  const Voice head = FitDuration(voice, total / 4);
  const int length = static_cast<int>(context.size());

  Voice out;
  constexpr std::string_view kOrder = "1526";
  for (int j = 4; j >= 1; --j) {
    int shift = 0;
    if (length > 0) {
      // kOrder is read from its end as 6, 2, 5, 1, each wrapped into 1 to the context length: with
      // 4 characters they become 2, 2, 1, 1.
      int d = kOrder[j - 1] - '0';
      while (d > length) d -= length;
      shift = TwoCharacterNumber(context, d - 1);
    }
    out = JoinVoices(out, TransposeVoice(head, shift));
  }
  // Quartering drops up to three units; give them back to the last note.
  if (!out.empty()) out.durations.back() = ClampByte(out.durations.back() + (total - VoiceDuration(out)));
  return out;
}

Voice RepeatFigure(const Voice& voice, int n) {
  const Voice cleaned = DropSilentNotes(voice);
  // With fewer than n notes, or n outside 2 to 4, the cleaned voice is returned.
  if (n < 2 || n > 4 || cleaned.size() < n) return cleaned;
  const Voice figure = FirstNotes(cleaned, n);
  const int target = VoiceDuration(cleaned);
  const int figureLength = VoiceDuration(figure);
  Voice out = figure;
  out.Reserve(cleaned.pitches.size() + static_cast<std::size_t>(n));
  // Example: a 24 + 12 figure over a 100-unit voice is appended twice to reach 108, then fitted
  // back to 100.
  for (int reached = figureLength; reached < target; reached += figureLength) {
    for (int k = 0; k < n; ++k) out.Append(figure.pitches[k], figure.durations[k], figure.velocities[k]);
  }
  if (VoiceDuration(out) > target) out = FitDuration(out, target);
  return out;
}

}  // namespace tessello
