/*
 * Turns a track kind into an ostinato mode, derives the length of its notes, and picks which
 * ostinato tracks may play in a section. A part is built by putting a source phrase into a steady
 * or divided rhythm, repeating it over the length and accenting it at regular intervals.
 */
#include "voices/ostinato.h"

#include <cmath>
#include <string>

#include "model/numbers.h"
#include "model/single_precision.h"

namespace tessello {

namespace {

constexpr std::string_view OstinatoPrefix = "OSTINATO";

}  // namespace

std::optional<OstinatoMode> ParseOstinatoMode(std::string_view kind) {
  const std::string upper = ToUpper(TrimSpaces(kind));
  if (!upper.starts_with(OstinatoPrefix)) return std::nullopt;
  const std::string_view tail = TrimSpaces(std::string_view(upper).substr(OstinatoPrefix.size()));

  // ':' is tried first, then '/', then a space, so "OSTINATO 3/4" gives period 3 and value 4.
  std::size_t separator = tail.find(':');
  if (separator == std::string_view::npos) separator = tail.find('/');
  if (separator == std::string_view::npos) separator = tail.find(' ');
  if (separator == std::string_view::npos) return std::nullopt;

  OstinatoMode mode;
  mode.period = WholeNumber(tail.substr(0, separator));
  mode.value = WholeNumber(tail.substr(separator + 1));
  // A zero or too fine note value has no length to repeat.
  if (mode.value == 0 || mode.value > 96) return std::nullopt;
  return mode;
}

int OstinatoUnit(const OstinatoMode& mode) {
  // Example: value 4 gives 24 units and value 3 gives 32; with period 0 the value is returned as
  // the divisor.
  if (mode.period >= 1 && mode.value >= 1) return 96 / mode.value;
  return mode.value;
}

std::vector<int> ChooseActiveOstinatoTracks(const std::vector<int>& ostinatoTracks,
                                            int maxActiveOstinato, float signalOfP2,
                                            float signalOfP20, int styleParameter25) {
  const int count = static_cast<int>(ostinatoTracks.size());
  if (count == 0) return {};
  const int limit = maxActiveOstinato < count ? maxActiveOstinato : count;

  // Strong signals open the window faster than weak ones.
  const float x = signalOfP2;
  // Example: parameter 25 at 1, a limit of 3 and a signal of 0.9 give shaped = 0.81 and active =
  // floor(1 + 3 × 0.81) = 3.
  const float shaped = x >= 0.5f ? x * x : Root(x);
  const int q = styleParameter25;
  const int active =
      SaturatingFloor(static_cast<float>(q) + static_cast<float>(limit - q + 1) * shaped);
  const int start = SaturatingFloor(signalOfP20 * static_cast<float>(count));

  std::vector<int> window;
  if (start < 0) return window;
  // Entries run from the index the second signal picks and wrap past the list's end, stopping once
  // start + i reaches 2 × count.
  for (int i = 0; i < active && start + i < 2 * count; ++i) {
    window.push_back(ostinatoTracks[(start + i) % count]);
  }
  return window;
}

Voice BuildOstinato(const Voice& source, int period, int unit, long length, int normalVelocity,
                    int accentVelocity) {
  // A unit of 0 would never fill the length (or divide by zero).
  if (period < 0 || source.empty() || length < 1 || unit < 1) return EmptyVoice;

  Voice figure = source;
  for (int i = 0; i < figure.size(); ++i) {
    // A positive period gives every note the unit's length and the normal velocity, while the
    // phrase's own velocities stay when the period is 0.
    if (period >= 1) {
      figure.durations[i] = static_cast<std::uint8_t>(unit);
      figure.velocities[i] = static_cast<std::uint8_t>(normalVelocity);
    } else {
      // With period 0 the rhythm is the phrase's own divided by the unit: 24 over 4 gives 6, while
      // 8 over 4 gives 2, which becomes 8.
      const int divided = figure.durations[i] / unit;
      // Too short to be heard as part of the figure.
      figure.durations[i] = static_cast<std::uint8_t>(divided < 3 ? 8 : divided);
    }
  }

  while (VoiceDuration(figure) < length) figure = JoinVoices(figure, figure);
  if (VoiceDuration(figure) > length) figure = FitDuration(figure, static_cast<int>(length));

  const int accentEvery = period >= 1 ? period : figure.size();
  // Example: period 3 over 8 notes accents notes 3 and 6; period 0 accents only the last note.
  for (int i = accentEvery; i <= figure.size(); i += accentEvery) {
    figure.velocities[i - 1] = static_cast<std::uint8_t>(accentVelocity);
  }
  return figure;
}

}  // namespace tessello
