// Mute and solo per track, a listening aid: neither the composition file nor
// the written piece changes. The player silences MIDI channels, so tracks that
// share a channel are heard or silenced together.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/compose_context.h"
#include "model/settings.h"

namespace tessello {

struct TrackMute {
  std::uint32_t muted = 0;   // bit t: the track on row t (from 0)
  std::uint32_t soloed = 0;
  bool operator==(const TrackMute&) const = default;
};

// The channels to keep quiet, given each row's channel (0-15, -1 for a row
// that writes nothing). A channel is silenced when a track on it is muted,
// or when any track is soloed and none on it is. Mute wins over solo; a row
// that writes nothing is neither muted nor soloed.
std::uint16_t SilencedChannels(const std::array<int, TrackCount>& rowChannels, const TrackMute& mute);
// The same with the channels each row sounds on, one bit each (a track of
// another program's file may use several; none for a row that writes nothing).
std::uint16_t SilencedChannels(const std::array<std::uint16_t, TrackCount>& rowChannels, const TrackMute& mute);

// The same for the piece just composed into `context` (disabled rows write nothing).
std::uint16_t SilencedChannels(const ComposeContext& context, const TrackMute& mute);

// Track numbers as typed: "3,7" sets bits 2 and 6. Numbers 1-16 separated by
// commas, spaces allowed around them. False with a short reason otherwise.
bool ReadTrackNumbers(std::string_view text, std::uint32_t& mask, std::string& reason);

}  // namespace tessello
