// Ostinato tracks: a figure of the phrase repeated in a steady rhythm with a regular accent.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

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

// Length of one ostinato note, or the divisor of the phrase's durations when n is 0.
int OstinatoUnit(const OstinatoMode& mode);

// The ostinato tracks that may play in a section: a window of consecutive
// entries of the list, wrapping around its end. The signals are the section's
// values of the signals named by style parameters 2 and 20.
std::vector<int> ChooseActiveOstinatoTracks(const std::vector<int>& ostinatoTracks,
                                            int maxActiveOstinato, float signalOfP2,
                                            float signalOfP20, int styleParameter25);

Voice BuildOstinato(const Voice& source, int period, int unit, long length, int normalVelocity,
                    int accentVelocity);

}  // namespace tessello
