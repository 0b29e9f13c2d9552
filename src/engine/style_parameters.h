// The twenty-five style parameters of a piece. Each names the signal that
// steers one musical aspect (-1: the aspect is switched off); the last is a
// plain number, the fewest ostinato tracks that play together.
#pragma once

namespace tessello {

enum class Aspect : int {
  PlayingCount = 1,     // how many general tracks play in a phrase
  OstinatoCount = 2,    // how many ostinato tracks play in a section
  ChanceShape = 3,      // how sharply the generators' chances are shaped
  Chord = 4,            // the chord of a phrase from the palette
  ChordLineFilter = 5,  // thinning of the chord lines of the inner tracks
  DrumPattern = 6,      // the drum part from the whole section or a short figure
  PitchTransform = 7,   // inversion and retrograde of the pitches
  Durations = 8,        // the note lengths
  Pitch = 9,            // the place of each note in the pitch list
  NoteCount = 10,       // notes per phrase
  NoteString = 11,      // which user note string a phrase takes
  Accent = 12,          // louder notes
  OctaveSpan = 13,      // octaves of the pitch list
  SectionRepeats = 14,  // how often a section is played
  PhraseCount = 15,     // phrases per section
  Register = 16,        // how much of the pitch list is used
  Voicing = 17,         // how the chord is voiced
  WeightChange = 18,    // how often a track's weight changes
  PlayingStart = 19,    // the first general track that plays
  OstinatoStart = 20,   // the first ostinato track that plays
  DurationTransform = 21,  // retrograde of the note lengths
  Scale = 22,           // the scale of a section from the palette
  LineSplit = 23,       // every n-th note taken into a line of its own
  Key = 24,             // the key a phrase is moved to
  OstinatoBase = 25,    // the fewest ostinato tracks that play together
};

inline constexpr int StyleParameterCount = 25;
// Parameters 1-24 are drawn and varied; the last is drawn on its own.
inline constexpr int SignalParameterCount = 24;

}  // namespace tessello
