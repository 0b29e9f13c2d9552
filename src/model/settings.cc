#include "model/settings.h"

#include <algorithm>
#include <cmath>

#include "model/numbers.h"

namespace tessello {

// Builds the default settings of a new composition and the clamping rule for typed numeric fields.
// Each track first gets the channel of its own number. Tracks 9 and 14 are then moved to channels
// 15 and 10, and track 14 becomes a drum kit spanning the full pitch range.
CompositionSettings InitComposition() {
  CompositionSettings settings;
  settings.scaleSelected[1] = true;  // Chromatic
  settings.chordSelected[0] = true;  // unison
  return settings;
}

OrchestrationSettings InitOrchestration(bool allTracksButtonReadsOn) {
  OrchestrationSettings orchestration;
  for (int t = 0; t < TrackCount; ++t) orchestration.tracks[t].channel = std::to_string(t + 1);
  orchestration.tracks[9].channel = "15";
  orchestration.tracks[14].channel = "10";
  orchestration.tracks[14].instrument = FirstDrumKit;  // "128 Drums #1"
  orchestration.tracks[14].pitchMin = "0";
  orchestration.tracks[14].pitchMax = "127";
  orchestration.tracks[15].on = false;
  if (allTracksButtonReadsOn)
    for (auto& track : orchestration.tracks) track.on = true;
  return orchestration;
}

Composition NewComposition(bool allTracksButtonReadsOn) {
  return {InitComposition(), InitOrchestration(allTracksButtonReadsOn)};
}

// Rounding comes before clamping: "400.5" rounds to 400, and TempoRange then holds it at 360.
int ClampToRange(std::string_view text, int low, int high) {
  const double v = RoundHalfEven(NumericValue(text));
  if (v < low) return low;
  if (v > high) return high;
  return static_cast<int>(v);
}

// Only the last track may use channel 16.
Range ChannelRange(int track) { return {1, track == TrackCount - 1 ? 16 : 15}; }

}  // namespace tessello
