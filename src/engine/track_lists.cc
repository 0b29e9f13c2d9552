/*
 * Turns each row's kind text into a role, sorts the rows into general, ostinato and drum lists,
 * and picks which general tracks play in each phrase. ClassifyTracks reads every row through
 * ReadTrackKind. PlayingWindow::Next uses those lists and keeps the previous start and count
 * between calls, so it is called once per phrase, in order.
 */
#include "engine/track_lists.h"

#include <algorithm>
#include <cmath>

#include "model/numbers.h"

namespace tessello {

TrackKind ReadTrackKind(std::string_view text) {
  const std::string kind = ToUpper(TrimSpaces(text));
  TrackKind read;
  if (kind == "GENERAL") {
    read.role = TrackRole::General;
  } else if (kind == "DISABLED") {
    read.role = TrackRole::Disabled;
  } else if (kind.starts_with("OSTINATO")) {
    read.role = TrackRole::Ostinato;
    read.ostinato = ParseOstinatoMode(kind);
  } else if (kind.starts_with("DRUMS")) {
    read.role = TrackRole::Drums;
    read.drumKit = kind.size() >= 2 ? WholeNumber(std::string_view(kind).substr(kind.size() - 2)) : 0;
  }
  return read;
}

TrackLists ClassifyTracks(const std::array<std::string, TrackCount>& trackKind) {
  TrackLists lists;
  for (int t = 0; t < TrackCount; ++t) {
    const TrackKind kind = ReadTrackKind(trackKind[t]);
    switch (kind.role) {
      case TrackRole::General:
        lists.general.push_back(t);
        break;
      case TrackRole::Ostinato:
        // A mode the option list cannot produce has no rhythm to repeat: compose the row normally.
        if (kind.ostinato) {
          lists.ostinato.push_back({t, *kind.ostinato});
        } else {
          lists.general.push_back(t);
        }
        break;
      case TrackRole::Drums:
        lists.drumTrack = t;
        lists.drumKit = kind.drumKit;
        // A kit of 2 or more also joins the general list. A later drum row replaces drumTrack and
        // drumKit, but an earlier row already pushed to the general list stays there.
        if (kind.drumKit >= 2) lists.general.push_back(t);
        break;
      case TrackRole::Disabled:
      case TrackRole::Other:
        break;
    }
  }
  return lists;
}

WindowPositions PlayingWindow::Next(const TrackLists& lists, float startSignal, float countSignal,
                                    int maxActive) {
  const std::vector<int>& general = lists.general;
  const int g = static_cast<int>(general.size());

  // The start signal picks a general track by position: with 4 general tracks, 0.6 gives index 2.
  // A signal outside [0, 1) falls back to row 0.
  const int startIndex = static_cast<int>(std::floor(startSignal * static_cast<float>(g)));
  int start = startIndex >= 0 && startIndex < g ? general[startIndex] : 0;
  // With maxActive 5 and 4 general tracks, a signal of 0.5 gives floor(0.25 * 4 + 1) = 2. With
  // maxActive 3, it gives floor(0.5 * 3 + 1) = 2.
  int count = maxActive > g
                  ? static_cast<int>(std::floor(countSignal * countSignal * static_cast<float>(g) + 1.0f))
                  : static_cast<int>(std::floor(countSignal * static_cast<float>(maxActive) + 1.0f));
  if (!first_) {
    // Wide sums: a limit loaded far out of range must not overflow.
    start = static_cast<int>((static_cast<long long>(previousStart_) + start) / 2);
    count = static_cast<int>((static_cast<long long>(previousCount_) + count) / 2);
  }
  first_ = false;
  // These are stored before the count is raised to 1, so a count of 0 still pulls the next average
  // down.
  previousStart_ = start;
  previousCount_ = count;
  count = std::max(count, 1);

  WindowPositions positions{};
  if (g > 0) {
    // The general list read twice in a row: the window wraps round to the start track.
    const auto found = std::find(general.begin(), general.end(), start);
    // The window begins just after the start track, so the start track itself comes last, at
    // position g.
    const int from = found == general.end() ? 0 : static_cast<int>(found - general.begin()) + 1;
    for (int i = 0; i < count && i < 2 * g; ++i) {
      const int track = general[(from + i) % g];
      if (positions[track] == 0) positions[track] = i + 1;
    }
  }
  // A composed drum track always plays in first position, whether or not the window reached it.
  if (lists.DrumTrackComposed()) positions[lists.drumTrack] = 1;
  return positions;
}

}  // namespace tessello
