/*
 * Turns per-track mute and solo bits into a 16-bit mask of MIDI channels to silence, and parses
 * typed track numbers into such bits. The context overload gives disabled rows -1, the int
 * overload turns channels into one-bit masks, and the mask overload combines them.
 */
#include "commands/track_mute.h"

#include "engine/track_lists.h"

namespace tessello {

std::uint16_t SilencedChannels(const std::array<std::uint16_t, TrackCount>& rowChannels, const TrackMute& mute) {
  std::uint16_t muted = 0, soloed = 0;
  for (int t = 0; t < TrackCount; ++t) {
    if ((mute.muted >> t) & 1) muted |= rowChannels[t];
    if ((mute.soloed >> t) & 1) soloed |= rowChannels[t];
  }
  // With any solo, every channel no soloed track sounds on is silenced, and muted bits are added
  // on top so mute wins. For example, solo on channel 2 alone silences all channels but 2.
  return static_cast<std::uint16_t>(muted | (soloed != 0 ? ~soloed : 0));
}

std::uint16_t SilencedChannels(const std::array<int, TrackCount>& rowChannels, const TrackMute& mute) {
  std::array<std::uint16_t, TrackCount> masks{};
  for (int t = 0; t < TrackCount; ++t) {
    const int channel = rowChannels[t];
    // A channel outside 0-15, such as -1, leaves the row's mask empty.
    if (channel >= 0 && channel <= 15) masks[t] = static_cast<std::uint16_t>(1u << channel);
  }
  return SilencedChannels(masks, mute);
}

std::uint16_t SilencedChannels(const ComposeContext& context, const TrackMute& mute) {
  std::array<int, TrackCount> channels{};
  for (int t = 0; t < TrackCount; ++t) {
    const bool writes = ReadTrackKind(context.trackKind[t]).role != TrackRole::Disabled;
    channels[t] = writes ? context.trackChannel[t] : -1;
  }
  return SilencedChannels(channels, mute);
}

bool ReadTrackNumbers(std::string_view text, std::uint32_t& mask, std::string& reason) {
  std::uint32_t read = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    std::string_view item = text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    int number = 0;
    // With two characters at most, number stays below 100 before the range check. An empty item,
    // as in "3,,7" or after a trailing comma, fails.
    bool digits = !item.empty() && item.size() <= 2;
    for (char c : item) {
      digits = digits && c >= '0' && c <= '9';
      number = number * 10 + (c - '0');
    }
    if (!digits || number < 1 || number > TrackCount) {
      reason = "track numbers are 1-" + std::to_string(TrackCount) + " separated by commas: \"" +
               std::string(text) + "\"";
      return false;
    }
    read |= 1u << (number - 1);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  // mask is written only when every item parsed.
  mask = read;
  return true;
}

}  // namespace tessello
