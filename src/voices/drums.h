// Drum parts from the contour of the music.
#pragma once

#include <string_view>

#include "model/seeded_generator.h"
#include "voices/voice.h"

namespace tessello {

struct DrumTiming {
  int tempo = 120;
  int accentVelocity = 110;
  int normalVelocity = 80;
};

// One draw per cleaned event. cycle = 1 walks the palette stroke by stroke.
Voice DrumVoice(const Voice& voice, std::string_view palette, int cycle, const DrumTiming& timing,
                SeededGenerator& generator);

// The contour of a line: sounding pitches spread over 0-127 by its lowest and highest.
Voice ContourLine(const Voice& line);
// ContourLine into a caller's buffer, whose room is kept from call to call; `out` must not be `line`.
void ContourLineInto(const Voice& line, Voice& out);

// The line a section's drum part is made from: the whole section's contour, or
// a short pattern of the latest phrase repeated over the section. signalOfP6 is
// the section's value of the signal named by style parameter 6.
Voice DrumSource(const Voice& sectionContour, const Voice& latestContour, float signalOfP6);

}  // namespace tessello
