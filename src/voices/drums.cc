#include "voices/drums.h"

#include <algorithm>
#include <cmath>

#include "model/numbers.h"

namespace tessello {

namespace {

// Length of one stroke of a roll: shorter at faster tempos, in whole units.
int RollPieceLength(int tempo) {
  if (tempo <= 0) return 0;
  const double piece = std::floor(24.0 / ((120.0 / tempo) * 5.0));
  return std::clamp(SaturateToInt(piece), 0, 255);
}

int PaletteDrum(std::string_view palette, int position) {
  return static_cast<unsigned char>(palette[position - 1]);
}

}  // namespace

Voice DrumVoice(const Voice& voice, std::string_view palette, int cycle, const DrumTiming& timing,
                SeededGenerator& generator) {
  const Voice cleaned = DropSilentNotes(voice);
  const int roll = RollPieceLength(timing.tempo);
  const int accent = timing.accentVelocity;
  const int normal = timing.normalVelocity;
  const int drums = static_cast<int>(palette.size());
  // Large palettes would make the pitch band of one drum narrower than a semitone.
  const int band = drums > 0 ? std::max(1, 128 / (4 * drums)) : 1;

  Voice out;
  out.Reserve(2 * cleaned.pitches.size());
  for (int i = 0; i < cleaned.size(); ++i) {
    const int pitch = cleaned.pitches[i];
    int left = cleaned.durations[i];
    int velocity = cleaned.velocities[i];

    if (pitch < RestPitch && drums > 0) {
      // Higher notes roll with more strokes.
      int strokes = std::min((pitch * 4) / 128 + 1, left);
      const int position = (pitch / band) % drums + 1;
      const int drum = PaletteDrum(palette, position);
      if (roll * strokes > left) strokes = left / roll;
      for (int j = 1; j <= strokes; ++j) {
        const int strokeDrum = cycle != 0 ? PaletteDrum(palette, (j + position - 2) % drums + 1) : drum;
        const int length = j < strokes ? roll : left;
        left -= length;
        // The roll fades from the accent to below the normal velocity.
        velocity = accent - ((accent - normal) * 2 * j) / strokes;
        out.Append(strokeDrum, length, std::clamp(velocity, 0, 255));
      }
    }
    if (left > 0) out.Append(RestPitch, left, std::clamp(velocity, 0, 255));

    // Now and then swap two neighbouring hits, so the part does not merely trace the line.
    // The draw comes at random: the swap is masked rather than branched on,
    // as a mispredicted branch cost more than the rest of the event.
    const bool swap = generator.Draw() < 0.33f;
    if (i >= 1 && i < out.size()) {
      const std::uint8_t first = out.pitches[i - 1];
      const std::uint8_t second = out.pitches[i];
      const auto mask = static_cast<std::uint8_t>(-static_cast<int>(swap));
      out.pitches[i - 1] = static_cast<std::uint8_t>((first & ~mask) | (second & mask));
      out.pitches[i] = static_cast<std::uint8_t>((second & ~mask) | (first & mask));
    }
  }
  return out;
}

Voice ContourLine(const Voice& line) {
  Voice out;
  ContourLineInto(line, out);
  return out;
}

void ContourLineInto(const Voice& line, Voice& out) {
  int low = 255;
  int high = -1;
  for (std::uint8_t pitch : line.pitches) {
    if (pitch >= RestPitch) continue;
    low = std::min<int>(low, pitch);
    high = std::max<int>(high, pitch);
  }
  out = line;
  for (auto& pitch : out.pitches) {
    if (pitch >= RestPitch) continue;
    pitch = high == low ? 0
                        : static_cast<std::uint8_t>(
                              std::floor(static_cast<double>(pitch - low) / (high - low) * 127.0));
  }
}

Voice DrumSource(const Voice& sectionContour, const Voice& latestContour, float signalOfP6) {
  const int mode = SaturateToInt(std::floor(static_cast<double>(signalOfP6 * 7.0f + 1.0f)));
  if (mode % 4 < 2) return sectionContour;

  Voice pattern = latestContour;
  if (mode > 2) {
    pattern = StretchByBars(FirstNotes(pattern, std::max(1, pattern.size() / (mode - 1))), 1);
  }
  const int length = VoiceDuration(sectionContour);
  // A pattern without length could never fill the section.
  if (VoiceDuration(pattern) > 0) {
    while (VoiceDuration(pattern) < length) pattern = JoinVoices(pattern, pattern);
  }
  if (VoiceDuration(pattern) > length) pattern = FitDuration(pattern, length);
  return pattern;
}

}  // namespace tessello
