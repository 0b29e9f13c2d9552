// Ostinato tracks: a figure of the phrase repeated in a steady rhythm with a regular accent.
#pragma once

#include <optional>
#include <string_view>

#include "voices/voice.h"

namespace tessello {

struct OstinatoMode {
  int period = 0;  // n: every n-th note accented; 0 = last note only
  int value = 0;   // m: note value (96 div m units), or the divisor of the phrase's durations
};

// The mode of a track kind such as "OSTINATO 3/4" (":" or " " also separate).
// No value for a mode that cannot be played (m above 96, m = 0, no separator):
// such a track is composed as a general track.
std::optional<OstinatoMode> ParseOstinatoMode(std::string_view kind);

Voice BuildOstinato(const Voice& source, int period, int unit, long length, int normalVelocity,
                    int accentVelocity);

}  // namespace tessello
