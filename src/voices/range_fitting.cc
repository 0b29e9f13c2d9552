#include <array>
#include <cstdint>
#include <string>

#include "midi/midi_writer.h"
#include "model/numbers.h"
#include "voices/drums.h"

namespace tessello {

namespace {

// The pitch class moved into [low, high] by whole octaves; the raise to the
// minimum comes last, so a range narrower than an octave may end above high.
int FoldIntoRange(int pitch, int low, int high) {
  long q = static_cast<long>(low / 12) * 12 + pitch;
  if (q > high) q -= ((q - high + 11) / 12) * 12;
  if (q < low) q += ((low - q + 11) / 12) * 12;
  // Only ranges loaded out of bounds get here; a byte cannot hold it, so it stays silent.
  if (q < 0 || q > 255) return RestPitch;
  return static_cast<int>(q);
}

}  // namespace

bool FitTracksToRanges(ComposeContext& context, ComposeHost& host) {
  for (int t = 0; t < TrackCount; ++t) {
    // Drum pitches are percussion keys, not notes to move.
    if (!ToUpper(TrimSpaces(context.trackKind[t])).starts_with("DRUMS")) {
      // Every note of the track folds the same way: work out each pitch once.
      std::array<std::uint8_t, RestPitch> folded;
      for (int pitch = 0; pitch < RestPitch; ++pitch) {
        folded[pitch] = static_cast<std::uint8_t>(
            FoldIntoRange(pitch, context.trackPitchMin[t], context.trackPitchMax[t]));
      }
      for (auto& pitch : context.trackVoices[t].pitches) {
        if (pitch < RestPitch) pitch = folded[pitch];
      }
    }
    if (host.YieldShouldStop()) return false;
  }
  return AppendVoiceEvents(context, host);
}

}  // namespace tessello
