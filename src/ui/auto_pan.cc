/*
 * Works out Auto Pan. The visible rows are ranked by the centre of their pitch range, and the rows
 * that are on get pans spaced by an even step in that order. A drum kit is held at 64, and the
 * rows after it close the gap.
 */
#include "ui/auto_pan.h"

#include <utility>

#include "model/numbers.h"

namespace tessello {

std::vector<PanAssignment> AssignDefaultPans(const OrchestrationSettings& orchestration) {
  struct Entry {
    int row;
    int centre;
  };
  std::vector<Entry> sorted;
  for (int row = 0; row < VisibleTrackCount; ++row) {
    const TrackSettings& track = orchestration.tracks[row];
    const double sum = NumericValue(track.pitchMin) + NumericValue(track.pitchMax);
    // The centre is the rounded sum halved by integer division: 48 and 73 give 121/2 = 60.
    sorted.push_back({row, SaturateToInt(RoundHalfEven(sum)) / 2});
  }
  // Highest centre first; this exchange sort never swaps equal centres, and
  // which row wins a tie follows from it, so keep it as it is.
  for (int i = 0; i < VisibleTrackCount - 1; ++i)
    for (int j = i + 1; j < VisibleTrackCount; ++j)
      if (sorted[j].centre > sorted[i].centre) std::swap(sorted[i], sorted[j]);

  std::vector<int> playing;
  bool drumKit = false;
  for (const Entry& entry : sorted) {
    const TrackSettings& track = orchestration.tracks[entry.row];
    if (!track.on) continue;
    playing.push_back(entry.row);
    if (track.instrument >= FirstDrumKit) drumKit = true;
  }

  std::vector<PanAssignment> pans;
  if (playing.empty()) return pans;
  const int n = static_cast<int>(playing.size());
  // A drum kit takes no slot of its own: three rows with one kit give a step of 127/3 = 42, and
  // three without give 31.
  const int step = 127 / (n + 1 - (drumKit ? 1 : 0));
  int s = 0;
  for (int m = 1; m <= n; ++m) {
    const int row = playing[m - 1];
    // With rows A, a kit and B in that order, A gets 42, the kit 64, and B (3-1)*42 = 84.
    int pan = (m - s) * step;
    if (orchestration.tracks[row].instrument >= FirstDrumKit) {
      pan = 64;
      s = 1;
    }
    pans.push_back({row, pan});
  }
  return pans;
}

}  // namespace tessello
