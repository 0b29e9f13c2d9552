// Which rows compose as general tracks, which repeat an ostinato and which
// one plays the drums; and which general tracks play in a phrase.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.h"
#include "voices/ostinato.h"

namespace tessello {

// What a row's kind text makes of it. The text is read in one place only.
enum class TrackRole { Disabled, General, Ostinato, Drums, Other };

struct TrackKind {
  TrackRole role = TrackRole::Other;
  std::optional<OstinatoMode> ostinato;  // an ostinato row's mode, none when unplayable
  int drumKit = 0;                       // a drum row's kit number
};

// Case and surrounding spaces do not matter: " drums 1 " is a drum row.
TrackKind ReadTrackKind(std::string_view text);

struct OstinatoTrack {
  int track = 0;
  OstinatoMode mode;
};

struct TrackLists {
  std::vector<int> general;  // row order
  std::vector<OstinatoTrack> ostinato;
  int drumTrack = -1;  // the last drum-kit row, -1 when none
  int drumKit = 0;

  bool IsDrumTrack(int track) const { return track == drumTrack; }
  // A kit of 2 or more is composed like a general track, its pitches being drum keys.
  bool DrumTrackComposed() const { return drumTrack >= 0 && drumKit >= 2; }
  bool DrumTrackFromContour() const { return drumTrack >= 0 && drumKit < 2; }
};

TrackLists ClassifyTracks(const std::array<std::string, TrackCount>& trackKind);

// Window position of every row in a phrase: 1 for the first playing track,
// 2 for the next, ...; 0 for a row that does not play.
using WindowPositions = std::array<int, TrackCount>;

// Chooses the playing general tracks of each phrase. Start track and count
// move halfway towards their new values after the first phrase of the piece.
class PlayingWindow {
 public:
  WindowPositions Next(const TrackLists& lists, float startSignal, float countSignal, int maxActive);

 private:
  bool first_ = true;
  int previousStart_ = 0;
  int previousCount_ = 0;
};

}  // namespace tessello
